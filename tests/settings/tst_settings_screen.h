#pragma once

#include <QObject>

/// The settings screen through its wiring: loads, writes and the holders it follows.
class TestSettingsScreen : public QObject {
    Q_OBJECT

private slots:
    void opensWithItsSectionsInOrderAndTheVersion();
    void loadsStoredValuesAndTheDevices();
    void writesEveryChangeAtOnce();
    void darkModeFollowsTheThemeMode();
    void quickReactionPickerReplacesOneSlot();
    void launchAtStartupWritesTheAutostartEntry();
    void aFailedLaunchWriteMovesTheSwitchBack();
    void theWheelScrollsThePageOverDeviceLists();
};
