#pragma once
#include "schema_db.h"

#include <QObject>
#include <memory>

/// Who may change a channel's overrides, and which bits of them.
class TestOverrideRights : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void overrideWrites_data();
    void overrideWrites();

private:
    std::unique_ptr<quenli::testing::SchemaDb> m_db;
};
