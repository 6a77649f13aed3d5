/*
 * Declares a Qt Test class whose private slots are the cases, with panelModels_data() supplying
 * the rows panelModels() runs on.
 */
#pragma once
#include <QObject>

class TestUserPanel : public QObject {
    Q_OBJECT
private slots:
    void panelModels_data();
    void panelModels();

    void stripShowsTheSignedInUser();
    void popoutOffersFourStatusesAndWritesTheChosenOnce();
    void logOutCleansUpThenSignsOut();
    void logOutRunsOnceForADoubleClick();
    void settingsButtonAndEditProfileOpenTheirScreens();
};
