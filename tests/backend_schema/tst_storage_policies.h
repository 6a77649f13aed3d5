/*
 * Declares a Qt Test class whose slots share one SchemaDb, with uploads_data() supplying the rows
 * for uploads().
 */
#pragma once
#include "schema_db.h"

#include <QObject>
#include <memory>

class TestStoragePolicies : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void uploads_data();
    void uploads();
    void directMessageFileIsReadableByItsRecipient();

private:
    std::unique_ptr<quenli::testing::SchemaDb> m_db;
};
