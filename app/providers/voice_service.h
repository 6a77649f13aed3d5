#pragma once

#include "media/media_options.h"
#include "providers/publish_grant.h"
#include "providers/screen_share_presets.h"
#include "providers/voice_connection_state.h"
#include "providers/voice_timings.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quenli::core {
class ErrorZone;
class Preferences;
} // namespace quenli::core

namespace quenli::media {
class DesktopCapturer;
class MediaEngine;
class MediaRoom;
class Participant;
class RemoteParticipant;
class RemoteTrackPublication;
class Track;
} // namespace quenli::media

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

class CallKitService;
class VoiceSounds;

struct VoiceJoinOptions {
    /// The shown name for the call integration; the room name without one.
    std::optional<QString> channelName;
    /// Joins without publishing the microphone.
    bool startMuted = false;
};

/// The one media room of the process: a server voice channel (the room is
/// the channel id) or a one-to-one call ("dm-" and the two user ids). Every
/// change reaches the signals below in a later turn of the event loop.
class VoiceService final : public QObject {
    Q_OBJECT
public:
    struct Deps {
        supabase::SupabaseClient &client;
        core::Preferences &preferences;
        media::MediaEngine &engine;
        VoiceSounds &sounds;
        CallKitService &callKit;
        core::ErrorZone &zone;
        /// The media server ("wss://" and a host).
        QUrl mediaUrl;
        VoiceTimings timings;
    };
    using TrackHook = std::function<QCoro::Task<>(QString channelId, QJsonObject payload)>;
    using UntrackHook = std::function<QCoro::Task<>(QString channelId)>;

    explicit VoiceService(Deps deps, QObject *parent = nullptr);
    ~VoiceService() override;

    /// Leaves another room first (then pauses briefly). A failed token or
    /// connection is no error: the state goes back to disconnected.
    [[nodiscard]] QCoro::Task<> join(
        QString channelId, QString userId, QString avatarPath, QString displayName, VoiceJoinOptions options = {});
    /// Nothing without a room or while a leave runs. Never fails; a media
    /// server that does not answer is given up after the disconnect limit.
    [[nodiscard]] QCoro::Task<> leave();
    /// Sends the own presence row again, in a connected server voice channel.
    [[nodiscard]] QCoro::Task<> retrackPresence();
    /// Warms up the media server's connection, once per service.
    [[nodiscard]] QCoro::Task<> prepareConnection();
    /// Ends everything without a disconnect; nothing is emitted afterwards.
    void dispose();

    void toggleMute();
    void toggleDeafen();
    [[nodiscard]] QCoro::Task<> toggleCamera();
    [[nodiscard]] QCoro::Task<> toggleScreenShare(ScreenShareRequest request = {});

    /// Every audio input, audio output and video input, in the system's order.
    [[nodiscard]] QCoro::Task<QList<media::MediaDevice>> enumerateDevices();
    /// None goes back to the system's default at the next join.
    [[nodiscard]] QCoro::Task<> setInputDevice(std::optional<QString> deviceId);
    [[nodiscard]] QCoro::Task<> setOutputDevice(std::optional<QString> deviceId);
    [[nodiscard]] QCoro::Task<> setCameraDevice(std::optional<QString> deviceId);
    // Stored for the next join; a running room keeps its settings.
    void setAutoGainControl(bool on);
    void setEchoCancellation(bool on);
    void setNoiseSuppression(bool on);
    void setHighPassFilter(bool on);
    void setTypingNoiseDetection(bool on);
    /// 0 to 2 (1 is normal), kept across rooms and restarts.
    void setUserVolume(const QString &userId, double volume);

    /// Reports and removes the own presence row; unset steps are skipped.
    void setTrackHook(TrackHook hook) { m_trackHook = std::move(hook); }
    void setUntrackHook(UntrackHook hook) { m_untrackHook = std::move(hook); }

    media::MediaRoom *room() const { return m_room.get(); }
    /// The screens and windows that can be shared.
    media::DesktopCapturer &desktopCapturer() const;
    /// The largest screen share the engine sends.
    media::ScreenShareLimits screenShareLimits() const;
    /// Where the voice and share choices are kept.
    core::Preferences &preferences() const { return m_deps.preferences; }
    const std::optional<QString> &channelId() const { return m_channelId; }
    bool isCallRoom() const { return m_isCallRoom; }
    const std::optional<QString> &callKitId() const { return m_callKitId; }
    /// The call's friendship id, set by the call service after its join.
    void setCallKitId(std::optional<QString> id) { m_callKitId = std::move(id); }
    bool isMuted() const { return m_muted; }
    bool isDeafened() const { return m_deafened; }
    bool isConnected() const { return m_connected; }
    /// What the joined room's token lets this client publish.
    const PublishGrant &publishGrant() const { return m_grant; }
    bool isMicUnavailable() const { return m_micUnavailable; }
    bool isCameraOn() const { return m_cameraOn; }
    bool isScreenSharing() const { return m_screenSharing; }
    VoiceConnectionState connectionState() const { return m_connectionState; }
    const QHash<QString, bool> &talking() const { return m_talking; }
    const QHash<QString, double> &userVolumes() const { return m_userVolumes; }
    QJsonObject presencePayload() const;

    static bool isCallRoomName(const QString &roomName) { return roomName.startsWith(QLatin1String("dm-")); }

signals:
    void muteChanged(bool muted);
    void deafenChanged(bool deafened);
    void channelIdChanged(const std::optional<QString> &channelId);
    void talkingChanged(const QHash<QString, bool> &talking);
    void connectedChanged(bool connected);
    void micDenied();
    void cameraChanged(bool on);
    void screenShareChanged(bool on);
    void connectionStateChanged(quenli::providers::VoiceConnectionState state);
    void userVolumesChanged(const QHash<QString, double> &volumes);
    /// The room object came or went.
    void roomChanged();

private:
    [[nodiscard]] QCoro::Task<std::optional<QString>> fetchToken(QString roomName);
    void installRoom(std::unique_ptr<media::MediaRoom> room);
    void forgetRoom();
    void clearFields();
    void reset();
    void setConnectionState(VoiceConnectionState state);
    /// Emits in a later turn, unless disposed by then.
    template <class F> void later(F emitter)
    {
        QMetaObject::invokeMethod(
            this,
            [this, emitter = std::move(emitter)] {
                if (!m_closed)
                    emitter();
            },
            Qt::QueuedConnection);
    }
    void emitTalking();
    void reportPresence();
    void applyMicrophone();
    void applyUserVolume(const QString &userId, double volume);
    void loadUserVolumes();
    void startLocalAudioPolling();
    void stopLocalAudioPolling();
    [[nodiscard]] QCoro::Task<> pollLocalAudioLevel();
    [[nodiscard]] QCoro::Task<> switchInput(std::optional<QString> deviceId, bool camera);

    void onParticipantConnected(media::RemoteParticipant *participant);
    void onTrackSubscribed(
        media::Track *track, media::RemoteTrackPublication *publication, media::RemoteParticipant *participant);
    void onParticipantDisconnected(media::RemoteParticipant *participant);
    void onActiveSpeakersChanged(const QList<media::Participant *> &speakers);

    Deps m_deps;
    std::unique_ptr<media::MediaRoom> m_room;
    QList<QMetaObject::Connection> m_roomListeners;
    TrackHook m_trackHook;
    UntrackHook m_untrackHook;
    std::optional<QString> m_channelId;
    std::optional<QString> m_userId;
    std::optional<QString> m_displayName;
    std::optional<QString> m_avatarPath;
    bool m_isCallRoom = false;
    std::optional<QString> m_callKitId;
    bool m_muted = false;
    bool m_deafened = false;
    bool m_mutedByDeafen = false;
    bool m_leaving = false;
    bool m_connected = false;
    PublishGrant m_grant;
    bool m_micUnavailable = false;
    bool m_cameraOn = false;
    bool m_screenSharing = false;
    VoiceConnectionState m_connectionState = VoiceConnectionState::Disconnected;
    QHash<QString, bool> m_talking;
    QTimer m_pollTimer;
    QHash<QString, double> m_userVolumes;
    bool m_preparedConnection = false;
    bool m_closed = false;
    /// Moves on with every join and leave, so that a join overtaken by a
    /// later join or a leave never installs its room.
    quint64 m_generation = 0;
};

} // namespace quenli::providers
