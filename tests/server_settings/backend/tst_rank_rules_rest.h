/*
 * Declares one slot, run by Qt Test, for rank rules.
 */
#pragma once

#include <QObject>

class TestRankRulesRest : public QObject {
    Q_OBJECT

private slots:
    void lowerRankedWritesAreRefused();
};
