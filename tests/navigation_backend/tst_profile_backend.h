/*
 * Declares the QtTest class whose single slot covers profile cards.
 */
#pragma once
#include <QObject>

class TestProfileBackend : public QObject {
    Q_OBJECT
private slots:
    void cardsReadTheProfileAndSendARequest();
};
