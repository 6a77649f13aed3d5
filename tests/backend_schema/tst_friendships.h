/*
 * Declares the friendship tests as Qt Test slots that share one SchemaDb, opened before the first
 * and released after the last.
 */
#pragma once
#include "schema_db.h"

#include <QObject>
#include <memory>

class TestFriendships : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void requestStartsPendingAndComesFromMe();
    void pairHasOneRow();
    void declinedPairMayAskAgainBlockedMayNot();
    void onlyAddresseeAnswers();
    void callColumns_data();
    void callColumns();

private:
    std::unique_ptr<quenli::testing::SchemaDb> m_db;
};
