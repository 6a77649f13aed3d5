/*
 * Declares the Qt Test class for start-up, error handling and quitting; the private slots run in
 * this order, and each `_data` slot feeds its rows to the slot of the same name.
 */
#pragma once
#include <QObject>

class TestStartUp : public QObject {
    Q_OBJECT
private slots:
    void desktopSetUpInOrder();
    void windowFirstShowsTheSignInPageReadyForTyping();
    void windowLeftMaximisedIsReset();
    void registryStepsOnlyWhereThereIsARegistry_data();
    void registryStepsOnlyWhereThereIsARegistry();
    void failedStartEndsWithError_data();
    void failedStartEndsWithError();
    void missingTrayIsNoFailure();
    void timerThrowIsLoggedAndUiKeepsWorking();
    void authErrorSignsOut_data();
    void authErrorSignsOut();
    void failedSignOutIsNotRetried();
    void quitWritesPresenceBeforeTheLoopEnds();
};
