/*
 * Declares the holder tests as private slots, which QTest runs in declaration order, calling
 * cleanup() after each one.
 */
#pragma once
#include <QObject>

class TestHolder : public QObject {
    Q_OBJECT
private slots:
    void rebuildDisposesOldInstanceAndDropsItsLateResult();
    void rebuildHappensBeforeCellListenersRun();
    void holderOnTwoRebuiltSourcesRebuildsOncePerChange();
    void keptHolderIsBuiltOnFirstUseAndStays();
    void disposedNotifierPublishesNothing();
    void listenHearsPreviousAndNextOncePerTurn();
    void cleanup();
};
