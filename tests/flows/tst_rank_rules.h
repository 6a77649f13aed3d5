/*
 * Declares a QtTest class with one table-driven case and two plain ones.
 */
#pragma once

#include <QObject>

class TestRankRules : public QObject {
    Q_OBJECT
private slots:
    void memberActionsByRank_data();
    void memberActionsByRank();
    void assignableRolesStayBelowTheViewer();
    void banReasons();
};
