/*
 * Declares a Qt Test class whose private slots run as test cases in this order, each `_data` slot
 * filling the table for the slot it is named after.
 */
#pragma once
#include <QObject>

class TestDesktopIntegration : public QObject {
    Q_OBJECT
private slots:
    void centredOnTheScreenUnderTheCursor_data();
    void centredOnTheScreenUnderTheCursor();
    void closeFollowsTheCloseAction_data();
    void closeFollowsTheCloseAction();
    void trayMenuAndEvents();
    void trayQuitDestroysWhateverTheCloseAction();
    void quitWaitsForTheFarewellAtMostItsGrace();
    void hdrFromRegistryOutput_data();
    void hdrFromRegistryOutput();
    void hdrDetectionNeverFails();
};
