#pragma once

#include "state/cell.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

/// The one media room of the client: a server voice channel (its id) or a
/// one-to-one call ("dm-" and the two user ids). This build has no media
/// client yet: a room is entered as state only and never reaches the
/// connected state, so the media operations wait for it.
class VoiceService final : public QObject {
    Q_OBJECT
public:
    /// `roomId` is `voiceChannelIdProvider`; `ownUserId` reads the signed-in users.id.
    VoiceService(supabase::SupabaseClient &client, core::ErrorZone &zone, state::Cell<std::optional<QString>> &roomId,
        std::function<std::optional<QString>()> ownUserId, QObject *parent = nullptr);
    ~VoiceService() override;

    /// Makes `roomName` the joined room (leaving another first).
    [[nodiscard]] QCoro::Task<> enterRoom(QString roomName);
    /// Ends the room: the end hook of a call room, the own presence row of a
    /// voice channel; then every flag resets and the room id becomes none.
    /// Nothing without a room or while a leave runs. Never fails.
    [[nodiscard]] QCoro::Task<> leave();
    /// Only in a connected room: flips the camera, then sends the own presence row again.
    [[nodiscard]] QCoro::Task<> toggleCamera();
    /// Only in a connected server voice channel: sends the own presence row again.
    [[nodiscard]] QCoro::Task<> retrackPresence();

    std::optional<QString> roomId() const { return m_roomId.read(); }
    bool isConnected() const { return m_connected; }
    bool isCameraOn() const { return m_cameraOn; }
    /// Runs when a call room ends (the call's columns go back to idle).
    void setCallEndHook(std::function<QCoro::Task<>(QString roomName)> hook) { m_callEnd = std::move(hook); }

    static bool isCallRoom(const QString &roomName) { return roomName.startsWith(QLatin1String("dm-")); }

private:
    [[nodiscard]] QCoro::Task<> sendPresenceRow();
    [[nodiscard]] QCoro::Task<> removePresenceRow();

    supabase::SupabaseClient &m_client;
    core::ErrorZone &m_zone;
    state::Cell<std::optional<QString>> &m_roomId;
    std::function<std::optional<QString>()> m_ownUserId;
    std::function<QCoro::Task<>(QString)> m_callEnd;
    bool m_connected = false;
    bool m_cameraOn = false;
    bool m_leaving = false;
};

} // namespace quenli::providers
