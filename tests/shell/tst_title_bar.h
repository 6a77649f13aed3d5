#pragma once
#include <QObject>

class TestTitleBar : public QObject {
    Q_OBJECT
private slots:
    void doubleClickOnTheStripToggles_data();
    void doubleClickOnTheStripToggles();
    void doubleClickOnAButtonIsTwoTaps();
    void dragStartsTheSystemMove();
    void closeButtonAlwaysHides();
    void maximiseGlyphFollowsTheWindow();
    void hoverPaintsTheButtonColours();
};
