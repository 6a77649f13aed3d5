#pragma once
#include <QObject>

class TestAsyncValue : public QObject {
    Q_OBJECT
private slots:
    void autoDisposeEndsOneTurnAfterLastWatcher();
    void rewatchWithinTheTurnKeepsIt();
    void invalidateDuringLoadDropsStaleResult_data();
    void invalidateDuringLoadDropsStaleResult();
    void failurePublishesErrorAndKeepsLastData();
    void sourceChangeComputesAgain();
    void realtimeChangeInvalidatesUntilTheComputationEnds();
    void cleanup();
};
