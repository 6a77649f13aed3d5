#pragma once
#include <QObject>

class TestComposer : public QObject {
    Q_OBJECT
private slots:
};
