/*
 * Declares one data-driven Qt Test slot and its row supplier.
 */
#pragma once
#include <QObject>

class TestRequiredKeys : public QObject {
    Q_OBJECT
private slots:
    void missingOrWrongKindFailsTheRow_data();
    void missingOrWrongKindFailsTheRow();
};
