/*
 * Declares the slots that Qt Test runs for the call control bar; one ending in _data fills the
 * table for the slot it is named after.
 */
#pragma once

#include <QObject>

class TestCallControls : public QObject {
    Q_OBJECT

private slots:
    void buttonsFollowStateAndPermissions_data();
    void buttonsFollowStateAndPermissions();
    void onlyServerChannelsAskPermissions();
    void ringNeedsBothTheWishAndTheAction_data();
    void ringNeedsBothTheWishAndTheAction();
    void clicksReachOnlyEnabledActions();
    void controlsHideWhenIdleAndComeBackOnMovement();
    void restingPointerKeepsTheControlsAndAFadedButtonActs();
    void underAModalTheControlsChangeWithoutFading();
};
