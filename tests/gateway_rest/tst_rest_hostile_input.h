/*
 * Declares the Qt Test class for hostile and oversized input; each slot ending in _data supplies
 * the rows for its namesake.
 */
#pragma once

#include "rest_fixture.h"

#include <QObject>

#include <memory>

class TestRestHostileInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void neverExecutesInput_data();
    void neverExecutesInput();
    void boundsNesting_data();
    void boundsNesting();
    void boundsSelectWidth_data();
    void boundsSelectWidth();

private:
    std::unique_ptr<quenli::testing::RestFixture> m_fixture;
};
