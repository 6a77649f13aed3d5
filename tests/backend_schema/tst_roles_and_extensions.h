/*
 * Declares a Qt Test class whose slots share the one database held in m_db; each _data slot fills
 * the rows for the test of the same name.
 */
#pragma once
#include "schema_db.h"

#include <QObject>
#include <memory>

class TestRolesAndExtensions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void assigningRoles_data();
    void assigningRoles();
    void managersHandOutNoMoreThanTheyHold_data();
    void managersHandOutNoMoreThanTheyHold();
    void managerCreatesARoleAsTheClientDoes();
    void deletingChannelTakesItsRowsAndOrder();
    void installationBringsItsBot();

private:
    std::unique_ptr<quenli::testing::SchemaDb> m_db;
};
