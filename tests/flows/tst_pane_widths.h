/*
 * Declares a QtTest class with one table-driven case and its _data slot.
 */
#pragma once

#include <QObject>

class TestPaneWidths : public QObject {
    Q_OBJECT
private slots:
    void panelWidthsAfterDrag_data();
    void panelWidthsAfterDrag();
};
