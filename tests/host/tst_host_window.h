/*
 * Qt Test slots for resizing a window by its border, and the cursors shown there.
 */
#pragma once
#include <QObject>

class TestHostWindow : public QObject {
    Q_OBJECT
private slots:
    void pressAtTheBorderStartsASystemResize_data();
    void pressAtTheBorderStartsASystemResize();
    void borderShowsTheResizeCursor();
    void resizesByHandWithoutASystemResize();
};
