/*
 * Declares the widget kit's test object; Qt Test runs its private slots as tests, calling a
 * `_data` slot first to supply its namesake's rows.
 */
#pragma once
#include <QObject>

class TestKitWidgets : public QObject {
    Q_OBJECT
private slots:
    void focusRingShowsOnTabOnly();
    void spinnerTurnsOnAPageShownLater();
    void aTurningSpinnerRepaintsOnlyItsRing();
    void enterPressesTheFocusedButton();
    void asyncActionOneRunAtATimeWithAnErrorLine();
    void scrollColumnKeepsRowWidgets();
    void chromeFollowsTheTheme_data();
    void chromeFollowsTheTheme();
    void settingsRowsReportOnlyTheUser();
};
