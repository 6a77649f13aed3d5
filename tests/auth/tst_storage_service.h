#pragma once

#include <QObject>

class TestStorageService : public QObject {
    Q_OBJECT

private slots:
    void uploadStoresObjectAndPath();
    void uploadWhoseRowUpdateFailsFails();
    void removalPaths_data();
    void removalPaths();
    void removeAvatarDeletesObjectAndClearsPath();
};
