#pragma once

#include "core/error_zone.h"
#include "core/preferences.h"
#include "media/gst/gst_media_engine.h"
#include "providers/auth_providers.h"
#include "providers/server_providers.h"
#include "providers/voice_providers.h"
#include "support/recording_call_kit.h"
#include "support/recording_sounds.h"
#include "support/tone_meter.h"
#include "support/voice_accounts.h"

#include <QTemporaryDir>
#include <QUrl>

#include <exception>

namespace quenli::testing {

/// One user's voice holders on the shipped engine: a tone for a microphone,
/// a meter for a speaker and a test picture of `pattern` for a camera.
struct CallClient {
    CallClient(VoiceAccount &account, const QUrl &mediaUrl, double hz, const QString &pattern);
    ~CallClient();

    providers::VoiceService &service() { return voice.voiceServiceProvider.get(); }
    /// Joins `channelId` as this account and waits for the outcome.
    void join(const QString &channelId);

    VoiceAccount &account;
    QList<std::exception_ptr> errors;
    core::ErrorZone zone;
    QTemporaryDir dir;
    core::Preferences preferences;
    // Before the engine, so that it outlives the pipelines that play into it.
    ToneMeter meter;
    media::gst::GstMediaEngine engine;
    RecordingSounds sounds;
    RecordingCallKit callKit;
    providers::AuthProviders auth;
    providers::ServerProviders servers;
    providers::VoiceProviders voice;
};

} // namespace quenli::testing
