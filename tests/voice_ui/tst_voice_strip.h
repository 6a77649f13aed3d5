/*
 * Declares the Qt Test slots for the voice strip; the _data slot is no test but supplies rows to
 * its namesake.
 */
#pragma once

#include <QObject>

class TestVoiceStrip : public QObject {
    Q_OBJECT

private slots:
    void stripFollowsTheRoomAndItsState_data();
    void stripFollowsTheRoomAndItsState();
    void stripActsOnlyWhenConnectedAndTellsARefusedUnmute();
    void participantRowsUseTheLocalStateForTheOwnRow();
    void joiningRowIsFaintAndOthersTalkInGreen();
    void volumeMenuReadsPercentagesAndResets();
};
