#pragma once
#include <QObject>

class TestPanelModels : public QObject {
    Q_OBJECT
private slots:
    void memberSections();
    void pinnedRows();
};
