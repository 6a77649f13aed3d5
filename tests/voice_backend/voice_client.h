#pragma once

#include "core/error_zone.h"
#include "core/preferences.h"
#include "media/fake/fake_media_engine.h"
#include "media/fake/fake_media_hub.h"
#include "media/fake/fake_media_room.h"
#include "providers/auth_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "providers/voice_providers.h"
#include "support/recording_call_kit.h"
#include "support/recording_sounds.h"
#include "support/voice_accounts.h"

#include <QTemporaryDir>

#include <exception>

namespace quenli::testing {

/// One user's holders with voice on the stand-in engine of a shared hub.
struct VoiceClient {
    VoiceClient(VoiceAccount &account, media::fake::FakeMediaHub &hub);
    ~VoiceClient();

    /// Waits until the signed-in user is loaded.
    bool waitForUser();
    providers::VoiceService &service() { return voice.voiceServiceProvider.get(); }
    providers::CallService &calls() { return voice.callServiceProvider.get(); }
    /// Joins `channelId` as this account and waits for the outcome.
    void join(const QString &channelId);
    /// Lets queued signals and holder updates arrive.
    static void settle();

    VoiceAccount &account;
    QList<std::exception_ptr> errors;
    core::ErrorZone zone;
    QTemporaryDir dir;
    core::Preferences preferences;
    media::fake::FakeMediaEngine engine;
    RecordingSounds sounds;
    RecordingCallKit callKit;
    providers::AuthProviders auth;
    providers::ServerProviders servers;
    providers::SocialProviders social;
    providers::VoiceProviders voice;
};

/// The user ids in the channel's "voice_participants" rows.
QStringList rowsIn(const QString &channelId);

} // namespace quenli::testing
