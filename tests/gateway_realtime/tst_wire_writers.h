#pragma once

#include <QObject>

class TestWireWriters : public QObject {
    Q_OBJECT
private slots:
    void everyConnectionGetsItsFramesInOrder_data();
    void everyConnectionGetsItsFramesInOrder();
    void whatTheKernelRefusesIsLeftToTheCaller();
};
