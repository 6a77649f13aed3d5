/*
 * Declares the storage tests that run against a live backend.
 */
#pragma once
#include <QObject>

class TestBackendStorage : public QObject {
    Q_OBJECT
private slots:
    void uploadTwiceSignDownloadRemove();
    void duplicateWithoutUpsertFails();
    void publicAddressServesTheObject();
};
