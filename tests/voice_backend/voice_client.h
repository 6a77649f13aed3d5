#pragma once

#include "core/clock.h"
#include "core/error_zone.h"
#include "core/preferences.h"
#include "media/fake/fake_media_engine.h"
#include "media/fake/fake_media_hub.h"
#include "media/fake/fake_media_room.h"
#include "providers/auth_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "providers/voice_providers.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "support/counting_transport.h"
#include "support/recording_call_kit.h"
#include "support/recording_sounds.h"

#include <QTemporaryDir>

#include <exception>

namespace quenli::testing {

/// A signed-up account on its own client of the local backend.
struct VoiceAccount {
    /// `privileged`: the service key stands in for the anonymous key (set-up only).
    explicit VoiceAccount(const QString &stem, bool privileged = false);

    CountingTransport transport;
    supabase::InMemorySecretStore secrets;
    core::SystemClock clock;
    supabase::SupabaseClient client;
    QString username;
    QString email;
    QString password;
    /// users.id
    QString userId;
    int requests = 0;
};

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

/// The service-key client for set-up that the row rules would refuse.
supabase::SupabaseClient &admin();
/// A server of `owner` with voice channels "Lounge" and "Stage"; its id and the channels' ids.
struct VoiceServer {
    QString id;
    QString lounge;
    QString stage;
};
VoiceServer createVoiceServer(VoiceAccount &owner, const QList<VoiceAccount *> &members);
/// Makes the pair friends.
void befriend(VoiceAccount &a, VoiceAccount &b);
/// The user ids in the channel's "voice_participants" rows.
QStringList rowsIn(const QString &channelId);

} // namespace quenli::testing
