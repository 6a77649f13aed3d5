/*
 * A QObject with two test slots, the second fed by its _data slot.
 */
#pragma once
#include <QObject>

class TestNetworkTransport : public QObject {
    Q_OBJECT
private slots:
    void requestInFlightEndsWithTheTransport();
    void deadlineCutsASilentOrTricklingServer_data();
    void deadlineCutsASilentOrTricklingServer();
};
