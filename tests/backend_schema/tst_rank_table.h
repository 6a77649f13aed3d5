#pragma once
#include "schema_db.h"

#include <QObject>
#include <memory>

/// The client's rank rules and the database's answers, one table for both.
class TestRankTable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void clientAndServerAgree_data();
    void clientAndServerAgree();

private:
    std::unique_ptr<quenli::testing::SchemaDb> m_db;
};
