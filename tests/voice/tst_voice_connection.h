/*
 * Declares a Qt Test class whose private slots the test runner finds through the meta-object and
 * calls in the order they stand here; the slot ending in _data first fills the rows for its
 * namesake.
 */
#pragma once

#include <QObject>

class TestVoiceConnection : public QObject {
    Q_OBJECT

private slots:
    void joinThenLeaveInOrder();
    void refusedTokenEndsDisconnected_data();
    void refusedTokenEndsDisconnected();
    void failedConnectEndsDisconnected();
    void joiningAnotherRoomLeavesFirst();
    void aJoinOvertakenByALaterJoinInstallsNothing();
    void aLeaveDuringTheTokenRequestEndsTheJoin();
    void hungDisconnectIsGivenUp();
    void serverEndingTheRoomRunsTheLeave();
    void reconnectingAndBack();
    void callRoomsWriteNoPresence();
    void roomOptionsFollowThePreferences();
    void presenceResendOnlyWhenConnectedInAChannel();
    void warmUpOnce();
    void leaveWithoutRoomDoesNothing();
};
