/*
 * Declares a QtTest class with two table-driven cases, each paired with its _data slot.
 */
#pragma once

#include <QObject>

class TestNotificationPolicy : public QObject {
    Q_OBJECT
private slots:
    void storedModes_data();
    void storedModes();
    void channelNotice_data();
    void channelNotice();
};
