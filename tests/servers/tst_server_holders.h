#pragma once

#include <QObject>

class TestServerHolders : public QObject {
    Q_OBJECT

private slots:
    void serverListFollowsTheUsersOrder();
    void serverReorderPublishesBeforeTheWrite();
    void refusedWriteChangesNothing();
    void channelOrderAndSelection();
    void categoryReorder_data();
    void categoryReorder();
    void createAppendsToTheStoredOrder_data();
    void createAppendsToTheStoredOrder();
    void roleCreateOrder_data();
    void roleCreateOrder();
    void roleReorderAndUpdate();
    void switchingServersDropsTheOldServersResults();
    void membersFollowTheirChannel();
    void overridePassOfTheOldServerPublishesNothing();
    void bansAndOverrideEntries();
    void permissionHoldersFollowTheHolders();
};
