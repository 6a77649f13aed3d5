/*
 * Declares the Qt Test slots for choosing a screen or window to share; Qt Test calls the `_data`
 * slot before the test whose rows it supplies.
 */
#pragma once

#include <QObject>

class TestScreenSharePicker : public QObject {
    Q_OBJECT

private slots:
    void chipsReadTheStoredQuality();
    void onlyWhatTheEngineSendsIsOffered_data();
    void onlyWhatTheEngineSendsIsOffered();
    void shareNeedsASelectionAndASecondTapShares();
    void aRemovedSourceLeavesTheSelection();
    void aThumbnailShowsOnceDecoded();
    void aFailedListingFindsNoSources();
    void theFirstListingWaitsForTheFirstFrame();
    void cancellingTheDialogChoosesNothing();
    void aPageGoneBeforeThePickerOpensChoosesNothing();
    void changesInsideTheDialogLeaveTheWindowUnderIt();
};
