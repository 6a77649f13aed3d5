/*
 * Declares the Qt Test class for the routes; redirect_data supplies the rows that redirect runs
 * through one by one.
 */
#pragma once
#include <QObject>

class TestRoutes : public QObject {
    Q_OBJECT
private slots:
    void redirect_data();
    void redirect();
    void authStateDrivesThePage();
    void tokenRefreshKeepsTheDashboard();
    void navigationGoesThroughTheRedirect();
    void routesFollowTheAuthenticationHolders();
    void signedOutShowsTheSignInScreens();
};
