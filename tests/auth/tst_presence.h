/*
 * A slot with a matching _data slot runs once for each row of that table, the others run once.
 * Renaming one of a pair without the other leaves the test without its rows.
 */
#pragma once

#include <QObject>

class TestPresence : public QObject {
    Q_OBJECT

private slots:
    void trackTakesStatusFromRow_data();
    void trackTakesStatusFromRow();
    void idleAfterIntervalAndBackOnInput();
    void chosenStatusIgnoresIdleAndInput();
    void pauseWritesInvisibleOrOffline_data();
    void pauseWritesInvisibleOrOffline();
    void backgroundWithCallKeepsHeartbeat();
    void setStatusWritesGivenIdBeforeTrack();
    void failuresAreLoggedWithPrefix_data();
    void failuresAreLoggedWithPrefix();
    void onlineWindowBoundary_data();
    void onlineWindowBoundary();
    void myStatusFollowsCacheThenService();
    void onlineUsersFollowThePresenceMap();
};
