/*
 * Declares fault tests without shared members, as each starts its own gateway or database.
 */
#pragma once
#include "gateway_fixture.h"

#include <QObject>

class TestGatewayFaults : public QObject {
    Q_OBJECT
private slots:
    void burstLargerThanThePoolIsAnswered();
    void lostDatabaseIsReportedAndRecovered();
    void confirmedWritesSurviveADatabaseCrash();
};
