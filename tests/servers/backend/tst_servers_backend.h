/*
 * Declares a Qt Test class whose private slots each run as a test function.
 */
#pragma once

#include <QObject>

class TestServersBackend : public QObject {
    Q_OBJECT

private slots:
    void createServerGivesTheStarterRows();
    void membersJoinAndAreKicked();
    void banEndsTheMembership();
    void refusalsReachTheCaller();
    void overridesDecideWhoSeesAChannel();
};
