#pragma once

#include <QObject>

class TestPeerConnection : public QObject {
    Q_OBJECT
private slots:
    void toneCrossesEachWay();
    void toneCrossesOverTcpWithoutUdp();
    void offerCarriesSsrcAndAudioLevel();
    void iceServerAddressesForWebrtcbin_data();
    void iceServerAddressesForWebrtcbin();
    void optionsLeftUndoneAreNamed();
};
