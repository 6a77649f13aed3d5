/*
 * Declares a Qt Test suite for the HTTP server and the router; a slot ending in _data fills the
 * rows for its namesake.
 */
#pragma once

#include <QObject>

class TestHttpServer : public QObject {
    Q_OBJECT
private slots:
    void framesRequests_data();
    void framesRequests();
    void keepsConnectionAlive();
    void refusesOversizedInput_data();
    void refusesOversizedInput();
    void closesSlowAndSilentConnections_data();
    void closesSlowAndSilentConnections();
    void asksAboutHeadsBeforeBodies();
    void boundsTheBodiesInFlight();
    void handsUpgradeToWebSocketServer();
    void routesByPrefix();
};
