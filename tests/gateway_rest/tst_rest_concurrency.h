#pragma once

#include "rest_fixture.h"

#include <QObject>

#include <memory>

/// Requests answered by several threads at once: each keeps its caller's
/// rights, one whose client goes away leaves the others unharmed, and a
/// database that goes away and comes back loses no answer. Function calls
/// keep the schema they started with while other requests reload it.
class TestRestConcurrency : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void callersKeepTheirRightsUnderLoad();
    void abandonedRequestsLeaveTheRestAnswered();
    void databaseOutageLeavesNoRequestUnanswered();
    void functionCallsOutliveSchemaReloads();
    void schemaLoadsOnceForConcurrentNeeds();

private:
    std::unique_ptr<quenli::testing::RestFixture> m_fixture;
};
