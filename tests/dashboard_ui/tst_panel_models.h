/*
 * Declares a Qt Test class whose private slots each run as one test.
 */
#pragma once
#include <QObject>

class TestPanelModels : public QObject {
    Q_OBJECT
private slots:
    void memberGroups();
    void memberPresenceFollowsTheMap();
    void pinnedRows();
};
