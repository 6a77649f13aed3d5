/*
 * Declares Qt Test slots for permission bits, category lists and mask arithmetic.
 */
#pragma once
#include <QObject>

class TestPermissions : public QObject {
    Q_OBJECT
private slots:
    void bitsArePinned_data();
    void bitsArePinned();
    void categoryLists();
    void maskConstants();
    void maskOperations();
};
