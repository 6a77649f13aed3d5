/*
 * Declares the title bar's Qt Test slots; the two ending in _data supply rows for the tests they
 * are named after.
 */
#pragma once
#include <QObject>

class TestTitleBar : public QObject {
    Q_OBJECT
private slots:
    void doubleClickOnTheStripToggles_data();
    void doubleClickOnTheStripToggles();
    void doubleClickOnAButtonIsTwoTaps();
    void dragStartsTheSystemMove();
    void closeButtonHidesToTheTray_data();
    void closeButtonHidesToTheTray();
    void maximiseGlyphFollowsTheWindow();
    void hoverPaintsTheButtonColours();
};
