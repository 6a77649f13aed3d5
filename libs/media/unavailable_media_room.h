#pragma once

#include "media/media_room.h"

namespace quenli::media {

/// A room of a build without a media engine: connecting always fails, so a
/// join ends cleanly in the disconnected state.
class UnavailableMediaRoom final : public MediaRoom {
    Q_OBJECT
public:
    [[nodiscard]] QCoro::Task<> connect(QString url, QString token, ConnectOptions options) override;
    [[nodiscard]] QCoro::Task<> disconnect() override;
    LocalParticipant *localParticipant() const override { return nullptr; }
    QList<RemoteParticipant *> remoteParticipants() const override { return {}; }
    [[nodiscard]] QCoro::Task<std::optional<QList<StatsReport>>> publisherStats() override;
    [[nodiscard]] QCoro::Task<> setAudioInputDevice(QString deviceId) override;
    [[nodiscard]] QCoro::Task<> setAudioOutputDevice(QString deviceId) override;
    [[nodiscard]] QCoro::Task<> setVideoInputDevice(QString deviceId) override;
};

} // namespace quenli::media
