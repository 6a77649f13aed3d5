/*
 * Declares two independent Qt Test cases that share no fixture state.
 */
#pragma once

#include <QObject>

class TestReadPlans : public QObject {
    Q_OBJECT
private slots:
    void plansBelongToTheirSnapshot();
    void staysWithinCapacity();
};
