/*
 * Declares the message tests as Qt Test slots sharing one SchemaDb; the slots ending in _data
 * supply the rows for their namesakes.
 */
#pragma once
#include "schema_db.h"

#include <QObject>
#include <memory>

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sendingNeedsPermissions();
    void editPinDelete_data();
    void editPinDelete();
    void reactionsAreUniqueAndGoWithTheirMessage();
    void directMessagesNeedARelation_data();
    void directMessagesNeedARelation();

private:
    std::unique_ptr<quenli::testing::SchemaDb> m_db;
};
