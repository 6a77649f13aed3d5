/*
 * Declares the Qt Test slots for a direct call's tiles, durations, layouts and elapsed time; the
 * `_data` slot feeds rows to its namesake.
 */
#pragma once

#include <QObject>

class TestDirectCall : public QObject {
    Q_OBJECT

private slots:
    void tilesFollowTheRoomAndTheRinging();
    void durationsReadMinutesThenHours_data();
    void durationsReadMinutesThenHours();
    void oneTileStandsAloneAndSeveralStackUnderAStrip();
    void focusFallsBackToTheFirstRemoteTile();
    void viewOffersRingUntilRungAndFocusesATappedThumbnail();
    void theElapsedTimeCountsFromTheViewsOpening();
};
