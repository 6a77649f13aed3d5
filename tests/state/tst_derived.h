#pragma once
#include <QObject>

class TestDerived : public QObject {
    Q_OBJECT
private slots:
    void equalResultDoesNotPublish();
    void diamondSeesConsistentInputs();
    void readIsCurrentBeforeThePublication();
    void cleanup();
};
