/*
 * Declares two table-driven tests, one for counting and one for limiting edits.
 */
#pragma once
#include <QObject>

class TestTextLimit : public QObject {
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void keptEdits_data();
    void keptEdits();
};
