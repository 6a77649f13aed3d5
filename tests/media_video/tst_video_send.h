#pragma once

#include <QObject>

#include <memory>

namespace quenli::testing {
class MediaDouble;
class RtcVideoWatcher;
struct VoiceAccount;
} // namespace quenli::testing

struct VideoClient;

/// Our client sending video through the media server double, seen by a
/// client on the media server's own library.
class TestVideoSend : public QObject {
    Q_OBJECT
public:
    TestVideoSend();
    ~TestVideoSend() override;

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void codecKeepsUpOrFallsBack_data();
    void codecKeepsUpOrFallsBack();
    void cameraReachesTheOtherClient();
    void cameraReachesOurOtherClient();
    void cameraOffEndsThePublication();
    void switchedCameraKeepsRunning();
    void screenShareReachesTheOtherClient_data();
    void screenShareReachesTheOtherClient();
    void missingScreenFailsTheShare();
    void stoppedCaptureLeavesTheLoopTurning();

private:
    /// The watcher as bob, then alice: our client, publishing nothing yet.
    bool joinAlice();

    std::unique_ptr<quenli::testing::MediaDouble> m_double;
    std::unique_ptr<quenli::testing::VoiceAccount> m_alice;
    std::unique_ptr<quenli::testing::VoiceAccount> m_bob;
    QString m_room;
    std::unique_ptr<VideoClient> m_client;
    std::unique_ptr<quenli::testing::RtcVideoWatcher> m_watcher;
};
