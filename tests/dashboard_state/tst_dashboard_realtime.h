/*
 * Declares a QtTest suite whose private slots the test runner calls in turn; a slot ending in
 * `_data` supplies the rows for the slot it is named after.
 */
#pragma once

#include <QObject>

class TestDashboardRealtime : public QObject {
    Q_OBJECT

private slots:
    void messageElsewhereMarksUnreadAndBannersOnlyWhenFocused();
    void bannerReadsAMissingChannelNameOnce();
    void notificationModes_data();
    void notificationModes();
    void directMessages_data();
    void directMessages();
    void openChannelFollowsItsFeed();
    void lostMembershipClearsTheSelection();
    void hidingOverrideClosesTheChannelThoughTheListRebuilds();
    void rejoinCatchesUpTheOpenConversation();
    void disposalRemovesEveryChannel();
};
