#pragma once

#include "core/clock.h"
#include "core/error_zone.h"
#include "core/preferences.h"
#include "media/fake/fake_media_engine.h"
#include "media/fake/fake_media_hub.h"
#include "media/fake/fake_media_room.h"
#include "providers/voice_service.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "support/fake_transport.h"
#include "support/recording_call_kit.h"
#include "support/recording_sounds.h"

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <exception>
#include <functional>
#include <memory>

namespace quenli::testing {

/// The voice channel most cases join.
inline const QString kLounge = QStringLiteral("11111111-1111-4111-8111-111111111111");

/// An unsigned media token admitting `identity` (shown as `name`, metadata
/// `metadata`) to `room`, with `grant` added to its "video" claim.
QString mediaToken(const QString &identity, const QString &room, const QString &name = {}, const QString &metadata = {},
    const QJsonObject &grant = {});
/// The function's reply carrying such a token.
QByteArray tokenReply(const QString &identity, const QString &room, const QJsonObject &grant = {});

/// One client's voice service on the stand-in engine, with a scripted token
/// function, recorded tones, hooks and call integration, and every signal
/// as a line in `events` ("channel:<id>", "state:connecting", "mute:1", ...).
struct VoiceRig {
    /// The engine the service gets in place of the stand-in (which it may wrap).
    using Engine = std::function<std::unique_ptr<media::MediaEngine>(media::fake::FakeMediaEngine &)>;

    explicit VoiceRig(media::fake::FakeMediaHub &hub, QString userId = QStringLiteral("u-ann"),
        providers::VoiceTimings timings = scaledTimings(), const Engine &serviceEngine = {});

    /// The service goes first, and what it still had running finishes.
    ~VoiceRig();

    static providers::VoiceTimings scaledTimings();

    /// Scripts the next token reply for `room`, then joins it and waits.
    void joinRoom(const QString &room, providers::VoiceJoinOptions options = {}, const QJsonObject &grant = {});
    void leaveRoom();
    /// Lets queued signals arrive.
    static void settle();
    media::fake::FakeMediaRoom *room() const { return engine.lastRoom(); }
    QStringList eventsSince(qsizetype from) const { return events.mid(from); }

    QString userId;
    QTemporaryDir dir;
    std::unique_ptr<core::Preferences> preferences;
    FakeTransport transport;
    supabase::InMemorySecretStore secrets;
    core::ManualClock clock;
    supabase::SupabaseClient client;
    media::fake::FakeMediaEngine engine;
    std::unique_ptr<media::MediaEngine> serviceEngine;
    RecordingSounds sounds;
    RecordingCallKit callKit;
    QList<std::exception_ptr> errors;
    core::ErrorZone zone;
    std::unique_ptr<providers::VoiceService> service;
    QStringList events;
    QList<QJsonObject> tracked;
    QStringList untracked;
    int micDenied = 0;
};

} // namespace quenli::testing
