/*
 * Checks when connection kinds and backend answers count as online.
 */
#pragma once
#include <QObject>

class TestConnectivity : public QObject {
    Q_OBJECT
private slots:
    void onlineFromKinds_data();
    void onlineFromKinds();
    void followsThePlatform();
    void offlineWhileTheBackendDoesNotAnswer();
};
