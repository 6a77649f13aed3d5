#pragma once

#include <QObject>

class TestPermissionResolution : public QObject {
    Q_OBJECT

private slots:
    void channelResolution_data();
    void channelResolution();
    void serverLevelMask_data();
    void serverLevelMask();
    void channelChecksOfOwnerAndNonMember();
    void visibleChannels_data();
    void visibleChannels();
    void rolePositions_data();
    void rolePositions();
    void assignedRolesAndColours();
    void displayOrders();
};
