// The voice service's own media: mute, deafen, camera, screen share,
// devices, audio processing, per-user volumes and talking detection.
#include "core/error_zone.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/preferences.h"
#include "media/media_engine.h"
#include "media/media_room.h"
#include "media/track.h"
#include "providers/call_kit_service.h"
#include "providers/voice_service.h"

#include <algorithm>

namespace quenli::providers {

media::DesktopCapturer &VoiceService::desktopCapturer() const
{
    return m_deps.engine.desktopCapturer();
}

media::ScreenShareLimits VoiceService::screenShareLimits() const
{
    return m_deps.engine.screenShareLimits();
}

namespace {

// What follows the prefix is the user id, so "quenli-user-vol-42" holds the volume of user "42".
// loadUserVolumes cuts the id out by the prefix's length.
const QString kUserVolumePrefix = QStringLiteral("quenli-user-vol-");

// The cast to a pointer yields null for exceptions of other kinds; those fall back to what(), read
// as UTF-8.
QString errorText(const std::exception &error)
{
    if (const auto *quenli = dynamic_cast<const core::QuenliError *>(&error))
        return quenli->textForm();
    return QString::fromUtf8(error.what());
}

} // namespace

// Brings the room in line with m_muted and never changes the flag itself. Without a room or local
// participant nothing happens, and m_muted simply keeps the user's choice. An existing microphone
// publication is muted in place; only when there is none yet is the microphone switched through
// the participant.
void VoiceService::applyMicrophone()
{
    if (!m_room)
        return;
    media::LocalParticipant *local = m_room->localParticipant();
    if (!local)
        return;
    if (media::LocalTrackPublication *microphone = local->microphonePublication()) {
        if (m_muted)
            microphone->mute();
        else
            microphone->unmute();
    } else {
        // This method is no coroutine and cannot await the switch, so the task is handed to
        // m_deps.zone and the callers go on at once.
        core::detach(m_deps.zone, local->setMicrophoneEnabled(!m_muted));
    }
}

void VoiceService::toggleMute()
{
    // The room's grant refuses the microphone: there is nothing to unmute.
    if (m_muted && m_room && !m_grant.microphone)
        return;
    // Like the grant check above, this stops only unmuting; muting always goes through. The state
    // stays muted, so micDenied is emitted and muteChanged is not.
    if (m_muted && m_micUnavailable) {
        later([this] { emit micDenied(); });
        return;
    }
    m_muted = !m_muted;
    // Unmuting by hand ends the mute that deafening caused. Otherwise deafen, unmute, mute by hand
    // and undeafen would open a microphone the user had closed on purpose.
    if (!m_muted)
        m_mutedByDeafen = false;
    applyMicrophone();
    // The value is captured by copy, so the signal reports this toggle even if m_muted has changed
    // again when the callback runs.
    later([this, muted = m_muted] { emit muteChanged(muted); });
    if (m_callKitId)
        m_deps.callKit.setMuted(*m_callKitId, m_muted);
    reportPresence();
}

// Deafening also mutes, and undeafening takes back only a mute that deafening itself caused. A
// user who was already muted before deafening therefore stays muted afterwards.
void VoiceService::toggleDeafen()
{
    m_deafened = !m_deafened;
    // Both are worked out after the flip, and at most one can be true, since one needs m_deafened
    // set and the other needs it clear. If the user was already muted, both are false and the
    // microphone is left alone.
    const bool muteNow = m_deafened && !m_muted;
    const bool unmuteNow = !m_deafened && m_mutedByDeafen;
    if (muteNow || unmuteNow) {
        // muteNow serves as the new value of both flags: true when deafening mutes, false when
        // undeafening unmutes.
        m_muted = muteNow;
        m_mutedByDeafen = muteNow;
        applyMicrophone();
        later([this, muted = m_muted] { emit muteChanged(muted); });
        if (m_callKitId)
            m_deps.callKit.setMuted(*m_callKitId, m_muted);
    }
    // Publications are disabled rather than turned down to zero, so the volumes in m_userVolumes
    // stay as they are. Tracks that arrive later are handled by onTrackSubscribed.
    if (m_room) {
        for (media::RemoteParticipant *participant : m_room->remoteParticipants()) {
            for (media::RemoteTrackPublication *publication : participant->remoteAudioPublications()) {
                if (m_deafened)
                    publication->disable();
                else
                    publication->enable();
            }
        }
    }
    later([this, deafened = m_deafened] { emit deafenChanged(deafened); });
    reportPresence();
}

// The camera grant is needed only to switch on; a running camera can be switched off even when the
// grant is gone.
QCoro::Task<> VoiceService::toggleCamera()
{
    if (!m_room || !m_connected || (!m_cameraOn && !m_grant.camera))
        co_return;
    // Compared again after the awaits: a different value means the outcome belongs to an earlier
    // state of the service and must not touch the current one.
    const quint64 generation = m_generation;
    // Flipped before the first suspension, so a second call made while this one waits sees the new
    // state and goes the other way.
    m_cameraOn = !m_cameraOn;
    const bool on = m_cameraOn;
    later([this, on] { emit cameraChanged(on); });
    QPointer<VoiceService> guard(this);
    QPointer<media::LocalParticipant> local = m_room->localParticipant();
    bool failed = false;
    try {
        // Thrown so that a missing participant takes the same path as a failed switch and resets
        // m_cameraOn below.
        if (!local)
            throw core::PlainError(QStringLiteral("not connected to the media room"));
        if (on) {
            co_await local->setCameraEnabled(true);
        } else {
            const QList<media::TrackPublication *> publications = local->videoPublications();
            for (media::TrackPublication *publication : publications) {
                // Only camera publications are taken down, because a screen share may be among the
                // video publications too. `local` is tested each time, as the participant may have
                // gone during the previous round's await.
                if (publication->source() == media::TrackSource::Camera && publication->track() && local)
                    co_await local->unpublishTrack(publication->track());
            }
        }
    } catch (const std::exception &error) {
        failed = true;
        qCWarning(core::lcMedia).noquote() << "[VoiceService] toggleCamera error:" << error.what();
    }
    // The guard must be tested first: if the service is gone, reading m_generation would touch
    // freed memory.
    if (!guard || generation != m_generation)
        co_return;
    if (failed) {
        m_cameraOn = false;
        later([this] { emit cameraChanged(false); });
    }
    reportPresence();
}

// Unlike toggleCamera, this sets its flag and emits its signal only once the work is over, so
// m_screenSharing keeps its old value during the awaits.
QCoro::Task<> VoiceService::toggleScreenShare(ScreenShareRequest request)
{
    if (!m_room || !m_connected || !m_room->localParticipant() || (!m_screenSharing && !m_grant.screenShare))
        co_return;
    const quint64 generation = m_generation;
    const bool on = !m_screenSharing;
    QPointer<VoiceService> guard(this);
    QPointer<media::LocalParticipant> local = m_room->localParticipant();
    QString failure;
    try {
        // There are three paths: stopping, starting without a chosen source through the
        // participant's own switch, and starting a chosen source by creating and publishing the
        // track here.
        if (!on) {
            co_await local->setScreenShareEnabled(false, false);
        } else if (!request.desktopSourceId) {
            co_await local->setScreenShareEnabled(true, true);
        } else {
            // Never more than the engine sends (a choice remembered from a larger offer).
            const media::ScreenShareLimits limits = m_deps.engine.screenShareLimits();
            // The request comes first, then the stored preference, then 30; the engine's limit is
            // applied last. With a stored 60 and a maxFps of 30, the result is 30. The resolution
            // below follows the same order with 1080 as its fallback.
            const int fps = std::min(limits.maxFps,
                request.fps ? *request.fps
                            : int(m_deps.preferences.getInt(QStringLiteral("quenli-screenshare-fps")).value_or(30)));
            const int resolution = std::min(limits.maxResolution,
                request.resolution
                    ? *request.resolution
                    : int(m_deps.preferences.getInt(QStringLiteral("quenli-screenshare-resolution")).value_or(1080)));
            media::ScreenShareCaptureOptions capture = screenShareCapturePreset(resolution, fps);
            capture.sourceId = request.desktopSourceId;
            auto track = co_await m_deps.engine.createScreenShareTrack(capture);
            // The service or the participant may have gone while the track was created. If only
            // the participant is gone, the throw leads to the failure handling below, which
            // reports the share as off.
            if (!guard || !local)
                throw core::PlainError(QStringLiteral("the room ended"));
            media::VideoPublishOptions publish;
            publish.codec = QStringLiteral("vp9");
            publish.maxFramerate = fps;
            // The helper counts in kbit/s and the option in bit/s, so 2500 becomes 2500000. It
            // gets the limited resolution and frame rate, as the capture preset does.
            publish.maxBitrate = screenShareBitrateKbps(resolution, fps) * 1000;
            publish.simulcast = true;
            publish.backupCodec = QStringLiteral("vp8");
            publish.backupSimulcast = true;
            publish.degradationPreference = QStringLiteral("maintain-resolution");
            co_await local->publishVideoTrack(std::move(track), publish);
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!guard || generation != m_generation)
        co_return;
    // A null `failure` means that nothing was thrown. Only a start that succeeded ends as true.
    m_screenSharing = failure.isNull() && on;
    later([this, sharing = m_screenSharing] { emit screenShareChanged(sharing); });
    if (!failure.isNull())
        qCWarning(core::lcMedia).noquote() << QStringLiteral("[VoiceService] toggleScreenShare error: ") + failure;
    reportPresence();
}

// Shared by microphone and camera. The preference is written first, whether or not there is a
// room. None removes it and leaves the device in use alone. A running room is switched only to a
// device that the engine lists right now.
QCoro::Task<> VoiceService::switchInput(std::optional<QString> deviceId, bool camera)
{
    const QString key = camera ? QStringLiteral("quenli-camera-device") : QStringLiteral("quenli-mic-device");
    if (deviceId)
        m_deps.preferences.setString(key, *deviceId);
    else
        m_deps.preferences.remove(key);
    if (!m_room || !m_channelId || !deviceId)
        co_return;
    QPointer<VoiceService> guard(this);
    auto listing = m_deps.engine.enumerateDevices();
    const QList<media::MediaDevice> devices = co_await std::move(listing);
    // The room may have ended while the devices were listed, so it is tested again before use.
    if (!guard || !m_room)
        co_return;
    const auto kind = camera ? media::MediaDevice::Kind::VideoInput : media::MediaDevice::Kind::AudioInput;
    // The kind must match as well as the id, so a microphone's id is never passed on as a camera.
    const bool known = std::any_of(devices.cbegin(), devices.cend(),
        [&](const media::MediaDevice &device) { return device.kind == kind && device.deviceId == *deviceId; });
    if (!known)
        co_return;
    if (camera)
        co_await m_room->setVideoInputDevice(*deviceId);
    else
        co_await m_room->setAudioInputDevice(*deviceId);
}

QCoro::Task<QList<media::MediaDevice>> VoiceService::enumerateDevices()
{
    return m_deps.engine.enumerateDevices();
}

QCoro::Task<> VoiceService::setInputDevice(std::optional<QString> deviceId)
{
    return switchInput(std::move(deviceId), false);
}

QCoro::Task<> VoiceService::setCameraDevice(std::optional<QString> deviceId)
{
    return switchInput(std::move(deviceId), true);
}

// Follows switchInput for the speaker, but a failed listing or switch is only logged and does not
// reach the caller. The preference stays stored in that case.
QCoro::Task<> VoiceService::setOutputDevice(std::optional<QString> deviceId)
{
    const QString key = QStringLiteral("quenli-speaker-device");
    if (!deviceId) {
        m_deps.preferences.remove(key);
        co_return;
    }
    m_deps.preferences.setString(key, *deviceId);
    QPointer<VoiceService> guard(this);
    try {
        auto listing = m_deps.engine.enumerateDevices();
        const QList<media::MediaDevice> devices = co_await std::move(listing);
        if (!guard || !m_room)
            co_return;
        for (const media::MediaDevice &device : devices) {
            if (device.kind == media::MediaDevice::Kind::AudioOutput && device.deviceId == *deviceId) {
                co_await m_room->setAudioOutputDevice(*deviceId);
                break;
            }
        }
    } catch (const std::exception &error) {
        qCDebug(core::lcMedia).noquote() << "VoiceService: switching the speaker failed:" << error.what();
    }
}

// This and the four setters below only write their preference; none of them touches the room or a
// running track.
void VoiceService::setAutoGainControl(bool on)
{
    m_deps.preferences.setBool(QStringLiteral("quenli-auto-gain"), on);
}

void VoiceService::setEchoCancellation(bool on)
{
    m_deps.preferences.setBool(QStringLiteral("quenli-echo-cancel"), on);
}

void VoiceService::setNoiseSuppression(bool on)
{
    m_deps.preferences.setBool(QStringLiteral("quenli-noise-suppress"), on);
}

void VoiceService::setHighPassFilter(bool on)
{
    m_deps.preferences.setBool(QStringLiteral("quenli-high-pass"), on);
}

void VoiceService::setTypingNoiseDetection(bool on)
{
    m_deps.preferences.setBool(QStringLiteral("quenli-typing-detect"), on);
}

// Fills m_userVolumes from the preferences without emitting userVolumesChanged. Keys with nothing
// after the prefix and values that cannot be read as a number are skipped.
void VoiceService::loadUserVolumes()
{
    for (const QString &key : m_deps.preferences.keys()) {
        if (!key.startsWith(kUserVolumePrefix))
            continue;
        const QString userId = key.mid(kUserVolumePrefix.size());
        const std::optional<double> volume = m_deps.preferences.getDouble(key);
        if (!userId.isEmpty() && volume)
            m_userVolumes.insert(userId, *volume);
    }
}

void VoiceService::setUserVolume(const QString &userId, double volume)
{
    // The range is 0 to 2, so 2.5 becomes 2.0. Exactly 1.0 is the default and is kept as a missing
    // entry, both in the map and in the preferences.
    const double clamped = std::clamp(volume, 0.0, 2.0);
    if (clamped == 1.0)
        m_userVolumes.remove(userId);
    else
        m_userVolumes.insert(userId, clamped);
    later([this, volumes = m_userVolumes] { emit userVolumesChanged(volumes); });
    // Applied for 1.0 too, because the tracks may still play at an earlier volume.
    applyUserVolume(userId, clamped);
    const QString key = kUserVolumePrefix + userId;
    const bool stored = clamped == 1.0 ? m_deps.preferences.remove(key) : m_deps.preferences.setDouble(key, clamped);
    if (!stored)
        qCDebug(core::lcMedia).noquote() << "VoiceService: the volume could not be stored";
}

// A participant's identity is the user id. The search ends at the first match, and a user who is
// not in the room is no error.
void VoiceService::applyUserVolume(const QString &userId, double volume)
{
    if (!m_room)
        return;
    for (media::RemoteParticipant *participant : m_room->remoteParticipants()) {
        if (participant->identity() != userId)
            continue;
        for (media::TrackPublication *publication : participant->audioPublications()) {
            // The cast gives null for a publication without a track, which is then passed over.
            if (auto *track = qobject_cast<media::AudioTrack *>(publication->track()))
                track->setVolume(volume);
        }
        return;
    }
}

void VoiceService::onTrackSubscribed(
    media::Track *track, media::RemoteTrackPublication *publication, media::RemoteParticipant *participant)
{
    auto *audio = qobject_cast<media::AudioTrack *>(track);
    if (!audio)
        return;
    const auto volume = m_userVolumes.constFind(participant->identity());
    // No entry means the default volume, so the track is left as it came.
    if (volume != m_userVolumes.cend())
        audio->setVolume(*volume);
    // Someone who joins while the user is deafened stays unheard too.
    if (m_deafened)
        publication->disable();
}

void VoiceService::startLocalAudioPolling()
{
    m_pollTimer.start();
}

void VoiceService::stopLocalAudioPolling()
{
    m_pollTimer.stop();
}

// Decides whether the local user is talking from the level of the audio being sent, and emits only
// when the answer changes. It owns the local user's entry in m_talking; onActiveSpeakersChanged
// leaves that one out.
QCoro::Task<> VoiceService::pollLocalAudioLevel()
{
    if (!m_room || !m_room->localParticipant())
        co_return;
    const QString key = m_room->localParticipant()->identity();
    if (m_muted) {
        // Being muted counts as silence without asking for statistics. The entry is cleared once,
        // so further polls while muted emit nothing.
        if (m_talking.value(key)) {
            m_talking.insert(key, false);
            emitTalking();
        }
        co_return;
    }
    QPointer<VoiceService> guard(this);
    QPointer<media::MediaRoom> room = m_room.get();
    bool failed = false;
    std::optional<QList<media::StatsReport>> reports;
    try {
        reports = co_await room->publisherStats();
    } catch (const std::exception &) {
        failed = true;
    }
    // The room may have been closed or replaced during the await; the result would then belong to
    // the old one.
    if (!guard || !room || room != m_room.get())
        co_return;
    bool talking = false;
    // Without statistics the participant's own level decides, provided the microphone is enabled.
    if (failed) {
        const media::LocalParticipant *local = room->localParticipant();
        talking = local && local->audioLevel() > 0.01 && local->isMicrophoneEnabled();
    } else if (!reports) {
        // No reports are not the same as silence: the last known state stays.
        co_return;
    } else {
        const auto report = std::find_if(reports->cbegin(), reports->cend(),
            [](const media::StatsReport &r) { return r.type == u"media-source" && r.kind == u"audio"; });
        // The level must be above 0.01: 0.02 counts as talking, exactly 0.01 does not. A missing
        // audio report or level counts as silence.
        talking = report != reports->cend() && report->audioLevel.value_or(0) > 0.01;
    }
    if (talking != m_talking.value(key, false)) {
        m_talking.insert(key, talking);
        emitTalking();
    }
}

// Takes the list as everyone who speaks now, so remote users missing from it fall silent. With A
// and B marked as talking and a list of B and C, C becomes true and A false, with one emitTalking
// for both.
void VoiceService::onActiveSpeakersChanged(const QList<media::Participant *> &speakers)
{
    const media::LocalParticipant *local = m_room ? m_room->localParticipant() : nullptr;
    const QString localId = local ? local->identity() : QString();
    QSet<QString> speaking;
    for (const media::Participant *participant : speakers) {
        if (participant->identity() != localId)
            speaking.insert(participant->identity());
    }
    bool changed = false;
    for (const QString &identity : std::as_const(speaking)) {
        if (!m_talking.value(identity)) {
            m_talking.insert(identity, true);
            changed = true;
        }
    }
    // The keys are copied first because the loop writes to m_talking.
    const QStringList keys = m_talking.keys();
    for (const QString &identity : keys) {
        if (identity != localId && !speaking.contains(identity) && m_talking.value(identity)) {
            m_talking.insert(identity, false);
            changed = true;
        }
    }
    if (changed)
        emitTalking();
}

} // namespace quenli::providers
