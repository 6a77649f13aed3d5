/*
 * Qt Test slot for exceptions that escape from event handlers.
 */
#pragma once
#include <QObject>

class TestHostApplication : public QObject {
    Q_OBJECT
private slots:
    void eventHandlerExceptionReachesModule();
};
