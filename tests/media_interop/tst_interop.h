/*
 * Holds what the interop tests share: two accounts, their voice server and the media double
 * between the clients.
 */
#pragma once

#include "media_double/media_double.h"
#include "support/voice_accounts.h"

#include <QObject>

#include <memory>

class TestInterop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void toneFromRtcNodeReachesOurEngine();
    void toneFromOurEngineReachesRtcNode();
    void videoFromRtcNodeReachesOurEngine();

private:
    std::unique_ptr<quenli::testing::MediaDouble> m_double;
    std::unique_ptr<quenli::testing::VoiceAccount> m_ann;
    std::unique_ptr<quenli::testing::VoiceAccount> m_bob;
    /* Its lounge and stage keep the two tone tests in separate rooms. */
    quenli::testing::VoiceServer m_server;
};
