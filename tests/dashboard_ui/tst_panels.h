/*
 * Declares two widget test cases as private slots for QtTest.
 */
#pragma once
#include <QObject>

class TestPanels : public QObject {
    Q_OBJECT
private slots:
    void serverPanelListsMembersWithBotTag();
    void friendItemMarksFollowTheName();
};
