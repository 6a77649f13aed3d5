/*
 * Qt Test finds these slots through Q_OBJECT and pairs a _data table with its test by name.
 */
#pragma once

#include <QObject>

class TestStorageService : public QObject {
    Q_OBJECT

private slots:
    void uploadStoresObjectAndPath();
    void uploadWhoseRowUpdateFailsFails();
    void uploadTypeComesFromTheBytes_data();
    void uploadTypeComesFromTheBytes();
    void removalPaths_data();
    void removalPaths();
    void removeAvatarDeletesObjectAndClearsPath();
};
