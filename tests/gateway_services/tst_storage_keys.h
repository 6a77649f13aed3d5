/*
 * Declares the QtTest slots; decode_data supplies the rows that decode runs on.
 */
#pragma once
#include <QObject>

class TestStorageKeys : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void confinedToBucket();
    void linkOutOfBucketRefused();
};
