/*
 * Declares a Qt Test class whose private slots run in the order they stand here, between
 * initTestCase() and cleanupTestCase(). The media double, the two accounts and the server are
 * members, so the test functions can share them, and refusedConnections() runs once for each row
 * of refusedConnections_data().
 */
#pragma once

#include "media_double/media_double.h"
#include "support/voice_accounts.h"

#include <QObject>

#include <memory>

class TestSignalClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void twoParticipantsSeeEachOtherTracksMutesAndLeave();
    void leaveReachesOthersWhenTheClientGoesAtOnce();
    void serverLeaveEndsTheSessionWithoutLoss();
    void refusedConnections_data();
    void refusedConnections();
    void pingsKeepTheSessionAndSilenceLosesIt();
    void lateDeadlineReadsTheWaitingPongFirst();
    void droppedSocketResumesTheSameSession();
    void resumeGivesUpWhenTheServerStaysAway();
    void resumingAnUnknownSessionFails();

private:
    std::unique_ptr<quenli::testing::MediaDouble> m_double;
    std::unique_ptr<quenli::testing::VoiceAccount> m_ann;
    std::unique_ptr<quenli::testing::VoiceAccount> m_bob;
    quenli::testing::VoiceServer m_server;
};
