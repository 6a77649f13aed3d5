#pragma once

#include "media/fake/fake_local_participant.h"
#include "media/fake/fake_media_hub.h"
#include "media/fake/fake_remote_participant.h"
#include "media/media_room.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace quenli::media::fake {

class FakeMediaEngine;

/// A room of the stand-in engine. Connecting reads who joins which room from
/// the token and enters the hub, where the other clients of that room see it.
class FakeMediaRoom final : public MediaRoom {
    Q_OBJECT
public:
    FakeMediaRoom(FakeMediaEngine &engine, FakeMediaHub &hub, RoomOptions options);
    ~FakeMediaRoom() override;

    [[nodiscard]] QCoro::Task<> connect(QString url, QString token, ConnectOptions options) override;
    [[nodiscard]] QCoro::Task<> disconnect() override;
    LocalParticipant *localParticipant() const override { return m_local.get(); }
    QList<RemoteParticipant *> remoteParticipants() const override;
    [[nodiscard]] QCoro::Task<std::optional<QList<StatsReport>>> publisherStats() override;
    [[nodiscard]] QCoro::Task<> setAudioInputDevice(QString deviceId) override;
    [[nodiscard]] QCoro::Task<> setAudioOutputDevice(QString deviceId) override;
    [[nodiscard]] QCoro::Task<> setVideoInputDevice(QString deviceId) override;

    const RoomOptions &options() const { return m_options; }
    bool isConnected() const { return m_connected; }
    /// The room name of the token it connected with.
    const QString &name() const { return m_name; }
    FakeLocalParticipant *fakeLocal() const { return m_local.get(); }
    FakeRemoteParticipant *remote(const QString &identity) const;

    /// The server's side of a connection in trouble.
    void simulateReconnecting() { emit reconnecting(); }
    void simulateReconnected() { emit reconnected(); }
    /// The server ended the room or the connection is gone for good.
    void simulateDisconnected();

    /// Brings the remote participants in line with the hub's other clients.
    void syncWith(const QList<FakeMediaRoom *> &peers);
    void announceSpeakers(const QStringList &identities);

private:
    [[nodiscard]] QCoro::Task<> switchDevice(QString op, QString deviceId);
    void syncPublications(FakeRemoteParticipant &remote, const FakeLocalParticipant &peer);

    FakeMediaEngine &m_engine;
    /// A room deleted later than its hub leaves nothing.
    QPointer<FakeMediaHub> m_hub;
    RoomOptions m_options;
    QString m_name;
    bool m_connected = false;
    std::unique_ptr<FakeLocalParticipant> m_local;
    std::vector<std::unique_ptr<FakeRemoteParticipant>> m_remotes;
};

} // namespace quenli::media::fake
