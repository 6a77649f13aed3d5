/*
 * Declares the call tests. Each test builds its own accounts and clients, so none relies on
 * another having run, and a slot ending in _data supplies rows to the test named before the
 * suffix.
 */
#pragma once

#include <QObject>

class TestCalls : public QObject {
    Q_OBJECT

private slots:
    void aRingReachesTheFriendOnceAndTimesOut();
    void aDeclineLeavesTheCallerAloneUntilRungAgain();
    void anAcceptPutsBothInOneRoomAndEitherEnds_data();
    void anAcceptPutsBothInOneRoomAndEitherEnds();
    void aCrossedCallIsAcceptedInstead();
    void aBusyFriendRecordsNoRingAndABusyCallerPlacesNone();
    void aCallerWhoCannotConnectRingsNobody();
    void aResumeDropsCallsThatStoppedRinging();
    void twoRingingCallsAreAnsweredOneAtATime_data();
    void twoRingingCallsAreAnsweredOneAtATime();
    void aDisposedServiceLeavesTheHoldersAlone();
};
