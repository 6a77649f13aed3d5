#pragma once
#include <QObject>

class TestCell : public QObject {
    Q_OBJECT
private slots:
    void listenersHearEachPairInRegistrationOrder_data();
    void listenersHearEachPairInRegistrationOrder();
    void equalValueIsSilent();
    void watchersHearOncePerTurn();
};
