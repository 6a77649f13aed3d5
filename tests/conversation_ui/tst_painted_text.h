/*
 * Declares the Qt Test slots that compare painted text with Qt's own drawing; each `_data` slot
 * fills the table for its namesake.
 */
#pragma once
#include <QObject>

class TestPaintedText : public QObject {
    Q_OBJECT
private slots:
    void drawsWhatTheDocumentDraws_data();
    void drawsWhatTheDocumentDraws();
    void placesOneLineAsDrawTextDoes();
    void glyphsLandAsQtBlendsThem_data();
    void glyphsLandAsQtBlendsThem();
    void decorationsAreCrispLinesOnTheirRuns();
    void emojiSequencesStayWholeInTheColourFont_data();
    void emojiSequencesStayWholeInTheColourFont();
};
