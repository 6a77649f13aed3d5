/*
 * Declares the Qt Test cases for timers, socket notifiers, cross-thread wake-ups and TCP;
 * initTestCase() runs first, the rest in declared order.
 */
#pragma once

#include <QObject>

class TestEpollEventDispatcher : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void timersFireAtTheirIntervals();
    void timerStoppedByAnEarlierOneDoesNotFire();
    void zeroTimerLeavesRoomForSockets();
    void notifierRemovedByAnotherHandlerIsNotActivated();
    void readAndWriteNotifiersOfOneDescriptor();
    void otherThreadsWakeTheWaitingLoop();
    void tcpRoundTrip();
};
