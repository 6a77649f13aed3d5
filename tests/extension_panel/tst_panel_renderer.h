/*
 * Declares Qt Test cases as private slots, which run in the order written; the slot ending in
 * _data supplies the rows for its namesake.
 */
#pragma once
#include <QObject>

class TestPanelRenderer : public QObject {
    Q_OBJECT
private slots:
    void rendersEachKind();
    void typingMidTextKeepsTheCaret();
    void reusesWidgetsThatKeepTheirPlace();
    void eventsCarryTheValues();
    void slidersShowAndStoreTheirValue();
    void viewShowsEachContentKind();
    void failuresAreReportedOnlyForButtons_data();
    void failuresAreReportedOnlyForButtons();
    void valuesBelongToTheirExtension();
    void hostileDescriptionsRender();
};
