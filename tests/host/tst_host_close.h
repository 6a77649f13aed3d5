/*
 * Qt Test slots for how closing the window affects the run.
 */
#pragma once
#include <QObject>

class TestHostClose : public QObject {
    Q_OBJECT
private slots:
    void closeFollowsTheStoredAction_data();
    void closeFollowsTheStoredAction();
    void trayQuitEndsFromHidden();
};
