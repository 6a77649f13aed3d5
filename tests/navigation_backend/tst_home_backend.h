/*
 * Declares the QtTest slots for conversation order, requests badge and menu actions.
 */
#pragma once
#include <QObject>

class TestHomeBackend : public QObject {
    Q_OBJECT
private slots:
    void conversationsInOrderWithTheRequestsBadge();
    void muteAndRemoveFromTheConversationMenu();
};
