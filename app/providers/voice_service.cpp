// The room connection: join, leave, reset, room events, presence re-send,
// warm-up and disposal. Local media, devices and talking are in
// voice_service_media.cpp.
#include "providers/voice_service.h"

#include "core/error_zone.h"
#include "core/logging.h"
#include "core/preferences.h"
#include "media/media_engine.h"
#include "media/media_room.h"
#include "media/track.h"
#include "providers/call_kit_service.h"
#include "providers/voice_sounds.h"
#include "supabase/functions_client.h"
#include "supabase/supabase_client.h"

#include <QCoroTimer>

namespace quenli::providers {

namespace {

media::RoomOptions roomOptionsFrom(const core::Preferences &prefs)
{
    // A switch that was never stored counts as on; a stored false turns it off.
    auto flag = [&](const char *key) { return prefs.getBool(QString::fromLatin1(key)).value_or(true); };
    media::RoomOptions options;
    options.audioOutputDeviceId = prefs.getString(QStringLiteral("quenli-speaker-device"));
    options.audioCapture.deviceId = prefs.getString(QStringLiteral("quenli-mic-device"));
    options.audioCapture.noiseSuppression = flag("quenli-noise-suppress");
    options.audioCapture.echoCancellation = flag("quenli-echo-cancel");
    options.audioCapture.autoGainControl = flag("quenli-auto-gain");
    options.audioCapture.highPassFilter = flag("quenli-high-pass");
    options.audioCapture.typingNoiseDetection = flag("quenli-typing-detect");
    options.cameraCapture.deviceId = prefs.getString(QStringLiteral("quenli-camera-device"));
    return options;
}

// The warm-up wants a web address where the room connection uses a socket one: wss becomes https,
// ws becomes http, and other schemes, host, port and path stay as they are.
QUrl httpsForm(QUrl url)
{
    if (url.scheme() == u"wss")
        url.setScheme(QStringLiteral("https"));
    else if (url.scheme() == u"ws")
        url.setScheme(QStringLiteral("http"));
    return url;
}

// Runs detached and may outlast its starter, so it takes its arguments by value and holds neither
// the room nor the timer alive. If the waiter has already given up, lock() yields nothing and the
// late end is ignored.
QCoro::Task<> disconnectThenWake(QPointer<media::MediaRoom> room, std::weak_ptr<QTimer> wake)
{
    try {
        if (room)
            co_await room->disconnect();
    } catch (const std::exception &error) {
        qCDebug(core::lcMedia).noquote() << "VoiceService: disconnect failed:" << error.what();
    }
    // Restarting the waiter's timer at 0 ends the wait on the next turn, after a failed disconnect
    // as well as a good one.
    if (const std::shared_ptr<QTimer> timer = wake.lock())
        timer->start(0);
}

/// Waits for the room's disconnect, at most `limit`.
QCoro::Task<> disconnectWithin(media::MediaRoom *room, std::chrono::milliseconds limit, core::ErrorZone &zone)
{
    auto deadline = std::make_shared<QTimer>();
    deadline->setSingleShot(true);
    // Started before the disconnect, because a disconnect that ends at once restarts this timer at
    // 0, and a later start would put the full limit back. With a limit of 3000 ms and a disconnect
    // done after 200 ms, the wait ends at about 200 ms; with no answer it ends at 3000 ms.
    deadline->start(limit);
    core::detach(zone, disconnectThenWake(room, deadline));
    if (deadline->isActive())
        co_await *deadline;
}

} // namespace

VoiceService::VoiceService(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    // Sets the pace only; join starts the polling once it is connected.
    m_pollTimer.setInterval(m_deps.timings.levelPoll);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { core::detach(m_deps.zone, pollLocalAudioLevel()); });
    loadUserVolumes();
}

VoiceService::~VoiceService()
{
    dispose();
}

// The getter shows the new state at once, the signal follows in a later turn. Each signal carries
// its own copy, so two quick changes are both reported, in order.
void VoiceService::setConnectionState(VoiceConnectionState state)
{
    m_connectionState = state;
    later([this, state] { emit connectionStateChanged(state); });
}

void VoiceService::emitTalking()
{
    // Copies the map now, so a later change does not alter what this signal reports.
    later([this, talking = m_talking] { emit talkingChanged(talking); });
}

QJsonObject VoiceService::presencePayload() const
{
    QJsonObject payload;
    // A missing user id is sent as null, while a missing name or avatar becomes empty text.
    payload.insert(QLatin1String("user_id"), m_userId ? QJsonValue(*m_userId) : QJsonValue(QJsonValue::Null));
    payload.insert(QLatin1String("username"), m_displayName.value_or(QString()));
    payload.insert(QLatin1String("avatar_path"), m_avatarPath.value_or(QString()));
    payload.insert(QLatin1String("muted"), m_muted);
    payload.insert(QLatin1String("deafened"), m_deafened);
    payload.insert(QLatin1String("camera_on"), m_cameraOn);
    payload.insert(QLatin1String("screen_sharing"), m_screenSharing);
    return payload;
}

void VoiceService::reportPresence()
{
    // Call rooms have no presence row, and without a hook there is nobody to send it. The send is
    // detached, so callers do not wait for it.
    if (m_channelId && !m_isCallRoom && m_trackHook)
        core::detach(m_deps.zone, m_trackHook(*m_channelId, presencePayload()));
}

// Asks the backend function for a room token. An exception, a status other than 200, a reply that
// is no object and a token that is no string all end as none, which join turns into a reset. After
// the wait only locals are used, so the service may be gone by then.
QCoro::Task<std::optional<QString>> VoiceService::fetchToken(QString roomName)
{
    QJsonObject body;
    body.insert(QLatin1String("roomName"), roomName);
    body.insert(QLatin1String("userId"), m_userId.value_or(QString()));
    body.insert(QLatin1String("username"), m_displayName.value_or(QString()));
    body.insert(QLatin1String("displayName"), m_displayName.value_or(QString()));
    body.insert(QLatin1String("avatarPath"), m_avatarPath.value_or(QString()));
    std::optional<QString> token;
    try {
        auto call = m_deps.client.functions().invoke(QStringLiteral("livekit-token"), QJsonValue(body));
        const supabase::FunctionResponse reply = co_await std::move(call);
        const QJsonValue json = reply.json();
        if (reply.status == 200 && json.isObject() && json.toObject().value(QLatin1String("token")).isString())
            token = json.toObject().value(QLatin1String("token")).toString();
    } catch (const std::exception &error) {
        qCDebug(core::lcMedia).noquote() << "VoiceService: no media token:" << error.what();
    }
    co_return token;
}

QCoro::Task<> VoiceService::join(
    QString channelId, QString userId, QString avatarPath, QString displayName, VoiceJoinOptions options)
{
    // The service can be destroyed during any co_await, so the guard is tested after each one
    // before a member is touched.
    QPointer<VoiceService> guard(this);
    if (m_channelId) {
        co_await leave();
        if (!guard)
            co_return;
        co_await QCoro::sleepFor(m_deps.timings.leavePause);
        // Another join may have taken the service during the pause, or a leave already under way
        // may still hold the channel; in both cases this join gives up.
        if (!guard || m_channelId || m_closed)
            co_return;
    }
    if (m_closed)
        co_return;
    // The ticket of this join, compared after each later wait. If it draws 5 and a leave moves the
    // counter to 6, the join finds 5 against 6 and stops.
    const quint64 generation = ++m_generation;
    // Set before the first wait below, so that a second join sees the room as taken and leaves it
    // first.
    m_channelId = channelId;
    m_userId = userId;
    m_displayName = displayName;
    m_avatarPath = avatarPath;
    m_isCallRoom = isCallRoomName(channelId);
    later([this, channelId] { emit channelIdChanged(channelId); });
    m_connected = false;
    later([this] { emit connectedChanged(false); });
    setConnectionState(VoiceConnectionState::Connecting);

    // The first call loads the media engine; the join shows as connecting meanwhile.
    co_await m_deps.engine.ready();
    // No reset here: whoever moved the counter now owns the fields, and clearing them would break
    // the newer join.
    if (!guard || generation != m_generation)
        co_return;
    const std::optional<QString> token = co_await fetchToken(channelId);
    if (!guard || generation != m_generation)
        co_return;
    if (!token) {
        reset();
        co_return;
    }
    // Nothing is offered that the channel does not allow.
    m_grant = publishGrantOf(*token);
    // A token without the microphone right forces a muted start: startMuted false and no right
    // give true, and the room is then asked not to publish.
    const bool startMuted = options.startMuted || !m_grant.microphone;
    installRoom(m_deps.engine.createRoom(roomOptionsFrom(m_deps.preferences)));
    media::ConnectOptions publish;
    publish.microphone = !startMuted;
    bool failed = false;
    try {
        co_await m_room->connect(m_deps.mediaUrl.toString(), *token, publish);
    } catch (const std::exception &error) {
        // Only noted here, because the check for an overtaken join has to come before the reset;
        // otherwise an old join that fails late would wipe a newer one.
        failed = true;
        qCWarning(core::lcMedia).noquote() << "[VoiceService] join error:" << error.what();
    }
    if (!guard || generation != m_generation)
        co_return;
    if (failed) {
        reset();
        co_return;
    }
    m_connected = true;
    later([this] { emit connectedChanged(true); });
    setConnectionState(VoiceConnectionState::Connected);
    // Call rooms are left out because the call service sets their id after its join.
    if (!m_isCallRoom) {
        m_callKitId = channelId;
        m_deps.callKit.reportOutgoingCall(channelId, options.channelName.value_or(channelId));
    }
    if (startMuted) {
        m_muted = true;
        later([this] { emit muteChanged(true); });
    } else {
        const media::LocalParticipant *local = m_room->localParticipant();
        // The room was asked to publish the microphone. If it is not enabled after the connect,
        // the user is shown as muted, and the flag tells this apart from a chosen mute.
        m_micUnavailable = !local || !local->isMicrophoneEnabled();
        if (m_micUnavailable) {
            m_muted = true;
            later([this] { emit muteChanged(true); });
        }
    }
    startLocalAudioPolling();
    // Comes after the mute fields are settled, so the first presence row already carries the right
    // state.
    reportPresence();
    m_deps.sounds.playJoin();
}

void VoiceService::installRoom(std::unique_ptr<media::MediaRoom> room)
{
    // Takes ownership; join gets here with no earlier room, since leave() and reset() have let
    // theirs go through forgetRoom().
    m_room = std::move(room);
    media::MediaRoom *r = m_room.get();
    // The handles are kept so that leaving can cut these connections before the room itself
    // disconnects.
    m_roomListeners = {
        connect(r, &media::MediaRoom::participantConnected, this, &VoiceService::onParticipantConnected),
        connect(r, &media::MediaRoom::trackSubscribed, this, &VoiceService::onTrackSubscribed),
        connect(r, &media::MediaRoom::participantDisconnected, this, &VoiceService::onParticipantDisconnected),
        connect(r, &media::MediaRoom::activeSpeakersChanged, this, &VoiceService::onActiveSpeakersChanged),
        connect(r, &media::MediaRoom::reconnecting, this,
            [this] { setConnectionState(VoiceConnectionState::Reconnecting); }),
        connect(
            r, &media::MediaRoom::reconnected, this, [this] { setConnectionState(VoiceConnectionState::Connected); }),
        connect(r, &media::MediaRoom::disconnected, this,
            [this] {
                // The room ended without our leave, so the usual teardown runs; during a leave
                // these listeners are cut or m_leaving turns the call away.
                if (m_channelId)
                    core::detach(m_deps.zone, leave());
            }),
    };
    later([this] { emit roomChanged(); });
}

void VoiceService::forgetRoom()
{
    for (const QMetaObject::Connection &listener : std::as_const(m_roomListeners))
        disconnect(listener);
    m_roomListeners.clear();
    // Without a room there is no change to report, as when a join fails for want of a token.
    if (!m_room)
        return;
    // The room may still be inside one of its own coroutines.
    m_room.release()->deleteLater();
    later([this] { emit roomChanged(); });
}

// Emits nothing, so the callers report the new values. The talking map, the connection state, the
// user volumes, the hooks and the generation are not touched here.
void VoiceService::clearFields()
{
    m_channelId.reset();
    m_userId.reset();
    m_displayName.reset();
    m_avatarPath.reset();
    m_callKitId.reset();
    m_isCallRoom = false;
    m_muted = false;
    m_deafened = false;
    m_mutedByDeafen = false;
    m_connected = false;
    m_micUnavailable = false;
    m_cameraOn = false;
    m_screenSharing = false;
    // Opens the way for the next leave, so this must not run before the running leave is past its
    // last wait.
    m_leaving = false;
    m_grant = {};
}

QCoro::Task<> VoiceService::leave()
{
    // A second caller returns at once and does not wait for the leave already running.
    if (!m_channelId || m_leaving)
        co_return;
    m_leaving = true;
    // Overtakes a join that is still waiting for the engine, the token or the connection.
    ++m_generation;
    QPointer<VoiceService> guard(this);
    // A copy, because the id is still needed across the wait below.
    const QString channelId = *m_channelId;
    const bool serverRoom = !m_isCallRoom;
    if (serverRoom)
        m_deps.callKit.endCall(channelId);
    m_deps.sounds.playLeave();
    if (serverRoom && m_untrackHook) {
        try {
            // The row is removed before the room is disconnected. A failure is only logged, so the
            // rest of the teardown still runs.
            co_await m_untrackHook(channelId);
        } catch (const std::exception &error) {
            qCDebug(core::lcMedia).noquote() << "VoiceService: removing the presence row failed:" << error.what();
        }
        if (!guard)
            co_return;
    }
    stopLocalAudioPolling();
    // Cut before the disconnect, whose events would otherwise come back into this service while it
    // is being torn down.
    for (const QMetaObject::Connection &listener : std::as_const(m_roomListeners))
        disconnect(listener);
    m_roomListeners.clear();
    if (m_room) {
        co_await disconnectWithin(m_room.get(), m_deps.timings.disconnectLimit, m_deps.zone);
        if (!guard)
            co_return;
    }
    forgetRoom();
    m_talking.clear();
    emitTalking();
    clearFields();
    // One queued step, so listeners get the cleared values together in the same turn; the
    // connection state follows as its own step.
    later([this] {
        emit channelIdChanged(std::nullopt);
        emit connectedChanged(false);
        emit muteChanged(false);
        emit deafenChanged(false);
        emit cameraChanged(false);
        emit screenShareChanged(false);
    });
    setConnectionState(VoiceConnectionState::Disconnected);
}

// The short way back after a failed join. Sounds, call integration and presence come only after a
// successful connect, so unlike leave() there is nothing of theirs to undo, and no waiting.
void VoiceService::reset()
{
    stopLocalAudioPolling();
    forgetRoom();
    clearFields();
    later([this] {
        emit channelIdChanged(std::nullopt);
        emit connectedChanged(false);
        emit cameraChanged(false);
        emit screenShareChanged(false);
    });
    setConnectionState(VoiceConnectionState::Disconnected);
}

// The awaited form of reportPresence(): a hook's failure reaches the caller. It also requires a
// finished connection, so nothing is sent while joining.
QCoro::Task<> VoiceService::retrackPresence()
{
    if (!m_channelId || !m_connected || m_isCallRoom || !m_trackHook)
        co_return;
    co_await m_trackHook(*m_channelId, presencePayload());
}

QCoro::Task<> VoiceService::prepareConnection()
{
    // With a room in place the server has already been contacted, so a warm-up would gain nothing.
    if (m_preparedConnection || m_room)
        co_return;
    // Set before the wait, so a second call meanwhile does nothing. It stays set after a failure,
    // so the warm-up is not tried again.
    m_preparedConnection = true;
    try {
        co_await m_deps.engine.prepareConnection(httpsForm(m_deps.mediaUrl));
    } catch (const std::exception &error) {
        qCDebug(core::lcMedia).noquote() << "VoiceService: warming up the media server failed:" << error.what();
    }
}

// Does not wait for the server. The raised generation stops joins that are still waiting, and
// m_closed silences signals already queued. The destructor calls this too, so a second run returns
// at once.
void VoiceService::dispose()
{
    if (m_closed)
        return;
    ++m_generation;
    stopLocalAudioPolling();
    // Cut before the room is destroyed, so nothing it emits on the way out reaches this service.
    for (const QMetaObject::Connection &listener : std::as_const(m_roomListeners))
        disconnect(listener);
    m_roomListeners.clear();
    m_room.reset();
    m_closed = true;
}

void VoiceService::onParticipantConnected(media::RemoteParticipant *participant)
{
    m_deps.sounds.playJoin();
    // Volumes are stored by user id and looked up by the participant's identity, so the two must
    // be the same text. Someone without a stored volume is left as the room set them.
    const auto volume = m_userVolumes.constFind(participant->identity());
    if (volume != m_userVolumes.cend())
        applyUserVolume(participant->identity(), *volume);
}

void VoiceService::onParticipantDisconnected(media::RemoteParticipant *participant)
{
    // Someone who leaves while speaking would otherwise stay marked as talking.
    m_talking.remove(participant->identity());
    emitTalking();
    m_deps.sounds.playLeave();
}

} // namespace quenli::providers
