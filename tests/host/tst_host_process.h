/*
 * Qt Test slots for the host as a separate process: failed starts, arguments, second instances and
 * freeing the lock.
 */
#pragma once
#include <QObject>

class TestHostProcess : public QObject {
    Q_OBJECT
private slots:
    void exitsOneWithoutModule();
    void exitsOneWithoutEntry();
    void passesArgumentsAndExitsZero();
    void realModuleKeepsRunning();
    void secondInstanceShowsTitledWindow_data();
    void secondInstanceShowsTitledWindow();
    void killedInstanceFreesTheLock();
    void failedStartEndsWithErrorAndFreesTheLock();
};
