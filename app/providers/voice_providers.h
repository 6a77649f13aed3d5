#pragma once

#include "media/media_room.h"
#include "models/friendship.h"
#include "models/voice_presence_entry.h"
#include "providers/call_service.h"
#include "providers/call_service_provider.h"
#include "providers/voice_connection_state.h"
#include "providers/voice_presence_observer.h"
#include "providers/voice_service.h"
#include "providers/voice_timings.h"
#include "state/cell.h"
#include "state/derived.h"
#include "state/family.h"
#include "state/holder.h"
#include "state/service.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace quenli::core {
class ErrorZone;
class Preferences;
} // namespace quenli::core

namespace quenli::media {
class MediaEngine;
}

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

class AuthProviders;
class CallKitService;
class ServerProviders;
class VoiceSounds;

/// The media server of the build, or $QUENLI_MEDIA_URL when set.
QUrl mediaServerUrl(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

/// The voice room, the one-to-one calls and the voice presence, kept for the
/// run. The cells mirror the services' signals, so they change in a later
/// turn than the call that caused the change.
class VoiceProviders {
public:
    /// What voice needs beside the backend.
    struct Media {
        core::Preferences &preferences;
        media::MediaEngine &engine;
        VoiceSounds &sounds;
        CallKitService &callKit;
        QUrl mediaUrl = mediaServerUrl();
        VoiceTimings timings = {};
    };

    VoiceProviders(supabase::SupabaseClient &client, core::ErrorZone &zone, AuthProviders &auth,
        ServerProviders &servers, Media media);
    ~VoiceProviders();
    VoiceProviders(const VoiceProviders &) = delete;
    VoiceProviders &operator=(const VoiceProviders &) = delete;

    /// The joined (or joining) room's id, or none.
    state::Cell<std::optional<QString>> voiceChannelIdProvider;
    state::Cell<VoiceConnectionState> voiceConnectionStateProvider { VoiceConnectionState::Disconnected };
    state::Cell<bool> voiceMutedProvider;
    state::Cell<bool> voiceDeafenedProvider;
    state::Cell<QHash<QString, bool>> voiceTalkingProvider;
    state::Cell<bool> voiceCameraProvider;
    state::Cell<bool> voiceScreenShareProvider;
    state::Cell<bool> voiceConnectedProvider;
    state::Cell<QHash<QString, double>> userVolumesProvider;
    /// The voice service's room object, or none.
    state::Cell<QPointer<media::MediaRoom>> voiceRoomProvider;
    state::Service<providers::VoiceService> voiceServiceProvider;

    /// A friend ringing the user.
    state::Cell<std::optional<models::Friendship>> incomingCallProvider;
    state::Cell<std::optional<QString>> activeCallFriendIdProvider;
    /// Friends whose pair's call is ringing or active.
    state::Cell<QSet<QString>> friendsInCallProvider;
    state::Cell<bool> callRingingProvider;
    /// Built on first use; built again, with the four call cells cleared,
    /// only when the signed-in user's id changes (a token refresh keeps the call).
    CallServiceProvider callServiceProvider;

    /// Observes the selected server's voice channels and the joined room.
    state::Holder<providers::VoicePresenceObserver> voicePresenceObserverProvider;
    state::Derived<VoicePresenceMap> voicePresenceMapProvider;
    /// One channel's participants; empty when it has none.
    state::Family<QString, state::Derived<QList<models::VoicePresenceEntry>>> voiceChannelPresenceProvider;

private:
    std::optional<QString> ownUserId();
    void mirror(VoiceService &service);
    void followSignedInUser();

    AuthProviders &m_auth;
    ServerProviders &m_servers;
    QObject m_context;
    state::Derived<std::optional<QString>> m_signedInUserId;
    state::Derived<QStringList> m_observedChannels;
    bool m_followingUser = false;
};

} // namespace quenli::providers
