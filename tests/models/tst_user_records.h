/*
 * Declares Qt Test slots for the user records; a slot ending in _data supplies the rows for its
 * namesake.
 */
#pragma once
#include <QObject>

class TestUserRecords : public QObject {
    Q_OBJECT
private slots:
    void readsStatus_data();
    void readsStatus();
    void fillsDefaults();
    void readsPrivacy_data();
    void readsPrivacy();
    void writesSixKeys();
    void copyKeepsOtherFields();
    void readsFriendship_data();
    void readsFriendship();
    void friendIdAndRoomName();
};
