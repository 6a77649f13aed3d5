/*
 * Declares the Qt Test slots for the dashboard screen's layout, drawers, calls and dialogs. Qt
 * Test runs the private slots in the order declared here. A slot ending in _data is called before
 * its namesake and fills the table that the namesake then runs through, once per row.
 */
#pragma once
#include <QObject>

class TestDashboardScreen : public QObject {
    Q_OBJECT
private slots:
    void handlesFollowTheTheme();
    void layoutFollowsWidth_data();
    void layoutFollowsWidth();
    void builtForTheWindowWidth_data();
    void builtForTheWindowWidth();
    void widthsStoredClampedWhenDragEnds_data();
    void widthsStoredClampedWhenDragEnds();
    void drawerDrags_data();
    void drawerDrags();
    void headerFollowsView();
    void composersAttachThroughThePlatformDialog();
    void channelSidebarChangesRowsInPlace();
    void offlineBarWhileDisconnected();
    void callCardHoldsBannersBack();
    void directMessageViewShowsCallOnlyWithItsFriend();
    void callButtons_data();
    void callButtons();
    void incomingCallCard_data();
    void incomingCallCard();
    void pinnedDialogBox_data();
    void pinnedDialogBox();
    void conversationOpensTheUserCardForBots();
};
