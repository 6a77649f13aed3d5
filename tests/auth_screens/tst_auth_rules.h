/*
 * Declares two data-driven tests, each fed by its matching `_data` slot.
 */
#pragma once

#include <QObject>

class TestAuthRules : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void filters_data();
    void filters();
};
