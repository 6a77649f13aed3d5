/*
 * Declares a Qt Test suite whose data function supplies the rows for the ordering test.
 */
#pragma once

#include <QObject>

class TestWireWriters : public QObject {
    Q_OBJECT
private slots:
    void everyConnectionGetsItsFramesOnceAndInOrder_data();
    void everyConnectionGetsItsFramesOnceAndInOrder();
    void whatTheKernelRefusesComesBackInOrder();
    void closedOutboxSendsNothingMore();
};
