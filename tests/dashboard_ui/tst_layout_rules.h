/*
 * Declares a Qt Test class in which a _data slot supplies the rows for the test it is named after.
 */
#pragma once
#include <QObject>

class TestLayoutRules : public QObject {
    Q_OBJECT
private slots:
    void wideOrNarrow_data();
    void wideOrNarrow();
    void drawerWidth_data();
    void drawerWidth();
    void drawerDragUpdate_data();
    void drawerDragUpdate();
    void drawerDragEnd_data();
    void drawerDragEnd();
    void drawerDragTracker_data();
    void drawerDragTracker();
};
