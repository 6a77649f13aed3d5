/*
 * Declares Qt Test slots for servers, channels, roles and invites, with row suppliers for two.
 */
#pragma once
#include <QObject>

class TestServerRecords : public QObject {
    Q_OBJECT
private slots:
    void serverOrderLists();
    void channelType_data();
    void channelType();
    void writersRoundTrip();
    void displayColor_data();
    void displayColor();
    void inviteExpiry();
};
