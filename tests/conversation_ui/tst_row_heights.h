/*
 * Declares the Qt Test slots that check RowHeights' running sums.
 */
#pragma once
#include <QObject>

class TestRowHeights : public QObject {
    Q_OBJECT
private slots:
    void sumsFollowEveryChange_data();
    void sumsFollowEveryChange();
    void agreesWithPlainSumsOverManyChanges();
};
