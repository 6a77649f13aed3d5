/*
 * Declares Qt Test slots for a snapshot list model, one fed by data rows.
 */
#pragma once
#include <QObject>

class TestSnapshotListModel : public QObject {
    Q_OBJECT
private slots:
    void diffEmitsTheSmallestSignals_data();
    void diffEmitsTheSmallestSignals();
    void anySnapshotEndsEqual();
    void resetIsForANewSourceOnly();
    void answersIdAndRoleData();
};
