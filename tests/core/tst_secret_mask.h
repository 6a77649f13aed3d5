#pragma once
#include <QObject>

class TestSecretMask : public QObject {
    Q_OBJECT
private slots:
    void masks_data();
    void masks();
};
