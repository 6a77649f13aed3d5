/*
 * Declares Qt Test slots in which a slot ending in _data supplies the table rows for its namesake,
 * run once per row.
 */
#pragma once
#include <QObject>

class TestImageTransform : public QObject {
    Q_OBJECT
private slots:
    void render_data();
    void render();
    void coloursSurviveEveryKind_data();
    void coloursSurviveEveryKind();
    void coverKeepsTheCentre();
    void parse_data();
    void parse();
    void tokenFormRoundTrip();
    void notAnImage();
    void rendersOffTheEventLoop();
    void rendersAreCached();
};
