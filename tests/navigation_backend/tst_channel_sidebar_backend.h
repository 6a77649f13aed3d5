/*
 * Declares the channel sidebar tests, which cover dragging, creating and deleting.
 */
#pragma once

#include <QObject>

class TestChannelSidebarBackend : public QObject {
    Q_OBJECT

private slots:
    void aHiddenChannelKeepsItsPlaceAfterADrag();
    void createdChannelsAreTrimmedAndLast();
    void deletingACategoryLeavesItsChannelsUncategorised();
};
