/*
 * Declares a Qt Test class whose private slots run in the order they are declared here and share
 * one RestFixture; a slot ending in _data supplies the rows for the slot it is named after.
 */
#pragma once

#include "rest_fixture.h"

#include <QObject>

#include <memory>

class TestRestWrites : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void bulkInsertKeepsOrderAndDefaults();
    void returnPreferences();
    void mergesAndIgnoresDuplicates();
    void singleObjectWriteRollsBack();
    void reportsConstraintErrors_data();
    void reportsConstraintErrors();
    void rowLevelSecurityDecides();
    void callsFunctions_data();
    void callsFunctions();
    void refusesBadTokens_data();
    void refusesBadTokens();

private:
    std::unique_ptr<quenli::testing::RestFixture> m_fixture;
};
