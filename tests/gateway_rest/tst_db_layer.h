/*
 * Declares a Qt Test suite: the framework calls initTestCase before the other slots, runs those in
 * the order declared here, and calls cleanupTestCase last.
 */
#pragma once

#include "support/local_backend.h"

#include <QObject>

#include <memory>

class TestDbLayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void runsAsTheCallerWithItsClaims();
    void rollsBackUnlessCommitted();
    void failedRequestLeavesNothingBehind();
    void bindsValuesBinarySafe();
    void reportsDatabaseErrors();
    void pipelinesPrepareOnceAndRecoverFromFailures();
    void preparedStatementsStayBounded();
    void deliversNotifications();
    void poolWaitsForAFreeConnection();
    void poolServesABurstLargerThanItself();
    void poolHandsOutTheConnectionGivenBackLast();
    void poolReconnectsWhenTheDatabaseIsBack();

private:
    /* Owned by the fixture, null until set, and freed with the test object at the latest. */
    std::unique_ptr<quenli::testing::LocalBackend> m_backend;
};
