/*
 * Declares the Qt Test class for read requests; the slots work in pairs, and one fixture serves
 * them from initTestCase to cleanupTestCase.
 */
#pragma once

#include "rest_fixture.h"

#include <QObject>

#include <memory>

class TestRestReads : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void answersLikePostgrest_data();
    void answersLikePostgrest();
    void singleObject_data();
    void singleObject();
    void reportsErrors_data();
    void reportsErrors();

private:
    std::unique_ptr<quenli::testing::RestFixture> m_fixture;
};
