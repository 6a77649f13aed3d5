/*
 * Qt Test calls these private slots in order of declaration, each as a separate test case.
 */
#pragma once

#include <QObject>

class TestVoiceTiles : public QObject {
    Q_OBJECT

private slots:
    /* Qt Test runs this first to build the table, then calls the slot without the suffix once per
       row. */
    void gridReproducesTheWorkedCases_data();
    void gridReproducesTheWorkedCases();
    void screenTilesNeedALiveUnmutedShare();
    void storedOrdersAndMovesKeepEveryTile();
    void colourCorrectionDesaturatesByTheDisplay();
    void tilesSwitchTheReceptionOfRemoteSharesOnly();
    void pausedScreensOfferFocusOnlyWhenTall();
    void gridTapsReportKeysAndDragsReorder();
    void focusLayoutFallsBackAndPausesThumbnails();
    void fourTilesAndTheFocusLayoutAsShown();
    void aRepaintShowsWhatChangedSinceTheLast();
};
