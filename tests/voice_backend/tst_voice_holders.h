/*
 * Declares a Qt Test class whose private slots run as separate voice tests.
 */
#pragma once

#include <QObject>

class TestVoiceHolders : public QObject {
    Q_OBJECT

private slots:
    void mirrorsChangeAfterTheLoopAndClearOnLeave();
    void leavingAServerLeavesOnlyItsOwnVoiceRoom();
    void aTokenRefreshKeepsTheCallAndSignOutEndsIt();
};
