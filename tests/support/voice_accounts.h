#pragma once

#include "core/clock.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "support/counting_transport.h"

#include <QList>
#include <QString>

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
    /// The profile's display name and picture, which media tokens carry.
    QString shownName;
    QString avatarPath;
    int requests = 0;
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
/// The "livekit-token" of `account` for `roomName`, as the voice service asks for it;
/// the token names the account's profile, whatever the request says.
QString roomToken(VoiceAccount &account, const QString &roomName);

} // namespace quenli::testing
