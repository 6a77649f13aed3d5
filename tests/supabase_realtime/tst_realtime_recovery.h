/*
 * Declares the Qt Test slots for recovery after lost sockets, closed channels and refused or
 * unanswered joins.
 */
#pragma once
#include <QObject>

class TestRealtimeRecovery : public QObject {
    Q_OBJECT
private slots:
    void droppedSocketRejoinsEveryChannel();
    void reconnectsOnceTheServerIsBack();
    void deadSocketDetectedByHeartbeat();
    void serverSideCloseRejoins();
    void refusedJoinRetriedWithBackoff();
    void joinTimeoutRetried();
};
