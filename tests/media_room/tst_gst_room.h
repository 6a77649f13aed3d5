#pragma once

#include <QObject>

#include <memory>

namespace quenli::testing {
class MediaDouble;
class TcpProxy;
struct RoomClient;
struct VoiceAccount;
} // namespace quenli::testing

/// Two of our clients in one room of the media server double, joined with
/// the local backend's tokens, each playing its own tone.
class TestGstRoom : public QObject {
    Q_OBJECT
public:
    TestGstRoom();
    ~TestGstRoom() override;

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void joinedClientsSeeAndHearEachOther();
    void muteSilencesTheTrackAndTheSpeaker();
    void deafenAndVolumeShapeWhatIsHeard();
    void leaveRemovesTheParticipant();
    void droppedSocketResumesWithMedia();
    void switchedMicrophoneIsHeard();
    void switchedSpeakerIsHeardEveryTime();
    void resumeAfterTheJoiningTokenExpired_data();
    void resumeAfterTheJoiningTokenExpired();

private:
    void joinBoth();

    std::unique_ptr<quenli::testing::MediaDouble> m_double;
    /// Between the clients and the double, so a test can drop the sockets.
    std::unique_ptr<quenli::testing::TcpProxy> m_proxy;
    std::unique_ptr<quenli::testing::VoiceAccount> m_alice;
    std::unique_ptr<quenli::testing::VoiceAccount> m_bob;
    QString m_room;
    std::unique_ptr<quenli::testing::RoomClient> m_a;
    std::unique_ptr<quenli::testing::RoomClient> m_b;
};
