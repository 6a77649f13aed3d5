/*
 * Declares a Qt Test class; each slot ending in _data fills the table for its namesake.
 */
#pragma once
#include <QObject>

class TestPanelDescription : public QObject {
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void contentKinds();
    void sliderValues_data();
    void sliderValues();
    void badgeColors();
    void eventBodies_data();
    void eventBodies();
    void broadcastDuringTheLoadWins();
};
