#pragma once
#include "schema_db.h"

#include <QObject>
#include <memory>

/// The client's channel resolution and the database's, one table for both.
class TestChannelResolution : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void clientAndDatabaseAgree_data();
    void clientAndDatabaseAgree();

private:
    std::unique_ptr<quenli::testing::SchemaDb> m_db;
};
