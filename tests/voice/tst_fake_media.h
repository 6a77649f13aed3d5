/*
 * Declares the tests of the fake hub, rooms and tokens, with one table for signatures.
 */
#pragma once

#include <QObject>

class TestFakeMedia : public QObject {
    Q_OBJECT

private slots:
    void clientsOnOneHubSeeEachOtherAsTheirTokensSay();
    void speakersAndFramesReachTheOtherRoom();
    void heldOperationsWaitAndFailuresThrow();
    void signedHubChecksTheTokenSignature_data();
    void signedHubChecksTheTokenSignature();
};
