/*
 * Declares the slots Qt Test runs for channel behaviour, from the join message to the idle socket;
 * filterWireForms_data is no test itself but supplies the rows for filterWireForms.
 */
#pragma once
#include <QObject>

class TestRealtimeChannels : public QObject {
    Q_OBJECT
private slots:
    void joinCarriesKeyVersionAndSubscriptions();
    void filterWireForms_data();
    void filterWireForms();
    void changesReachTheirBindings();
    void broadcastsReachTheirEvent();
    void sendBroadcast();
    void removeChannelStopsEverything();
    void removeFromInsideCallbacks();
    void unsubscribeAndSubscribeAgain();
    void sameNameTakesOver();
    void callbackExceptionGoesToErrorZone();
    void socketClosesWhenIdle();
};
