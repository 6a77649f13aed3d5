/*
 * Connects voice to the app's state: factories build the voice, call and presence services, and
 * cells carry what those services report. The voice service's signals are copied into cells by
 * mirror(), and its own presence row goes out through two hooks that the observer's factory
 * installs. In the other direction, the selected server's channels and the joined room form one
 * list of channel ids, which drives the observer, whose map is then split per channel. The call
 * service works on the voice service and belongs to one user, so a change of the signed-in id
 * clears the call cells and builds it anew.
 */
#include "providers/voice_providers.h"

#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/server_providers.h"
#include "state/verbs.h"

#include <QProcessEnvironment>

namespace quenli::providers {

namespace {

// A finished task for the hooks below to return once the observer is gone, so their caller can
// await the result either way.
QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

QUrl mediaServerUrl(const QProcessEnvironment &environment)
{
    // The build's server, unless a local run points elsewhere (as with
    // the backend's address).
    const QString url = environment.value(QStringLiteral("QUENLI_MEDIA_URL"));
    // A variable that is unset and one set to empty text both give the build's address.
    return QUrl(url.isEmpty() ? QStringLiteral(QUENLI_MEDIA_URL) : url);
}

VoiceProviders::VoiceProviders(
    supabase::SupabaseClient &client, core::ErrorZone &zone, AuthProviders &auth, ServerProviders &servers, Media media)
    : voiceServiceProvider([this, c = &client, z = &zone, media] {
        auto service = std::make_unique<providers::VoiceService>(VoiceService::Deps {
            *c, media.preferences, media.engine, media.sounds, media.callKit, *z, media.mediaUrl, media.timings });
        mirror(*service);
        // Detached, so the service is handed out without waiting for the warm-up.
        core::detach(*z, service->prepareConnection());
        return service;
    })
    , callServiceProvider([this, c = &client, z = &zone, kit = &media.callKit, ring = media.timings.ringTimeout] {
        followSignedInUser();
        auto service = std::make_unique<providers::CallService>(
            providers::CallService::Deps { *c, *z, voiceServiceProvider.get(), *kit,
                providers::CallCells {
                    incomingCallProvider, activeCallFriendIdProvider, friendsInCallProvider, callRingingProvider },
                ring });
        // With nobody signed in the service is built without a subscription; a later sign-in
        // changes the id, and the listener rebuilds it with one.
        if (const std::optional<QString> own = ownUserId())
            service->subscribeToIncoming(*own);
        return service;
    })
    , voicePresenceObserverProvider([this, c = &client, z = &zone, refresh = media.timings.presenceRefresh] {
        auto observer = std::make_unique<providers::VoicePresenceObserver>(
            *c, *z,
            [this]() -> std::optional<QString> {
                // Asked at each call, so the observer works with the user of that moment and not
                // the one present when it was built.
                const auto user = m_auth.authServiceProvider.get().currentAuthUser();
                return user ? std::optional<QString>(user->id()) : std::nullopt;
            },
            refresh);
        // The hooks are stored in the voice service, which can outlive the observer, so they hold
        // a pointer that turns null with it.
        QPointer<providers::VoicePresenceObserver> weak(observer.get());
        VoiceService &voice = voiceServiceProvider.get();
        voice.setTrackHook([weak](QString channelId, QJsonObject payload) {
            return weak ? weak->track(std::move(channelId), std::move(payload)) : nothing();
        });
        voice.setUntrackHook(
            [weak](QString channelId) { return weak ? weak->untrack(std::move(channelId)) : nothing(); });
        // The lambda keeps a raw pointer, so the watch must not outlast the observer, which is
        // passed as its context.
        state::watch(observer.get(), m_observedChannels,
            [o = observer.get()](const QStringList &channelIds) { o->observe(channelIds); });
        return observer;
    })
    , voicePresenceMapProvider(
          { &voicePresenceObserverProvider }, [this] { return voicePresenceObserverProvider.read(); })
    , voiceChannelPresenceProvider(
          [this](const QString &channelId) {
              // One derived list for each channel id asked for; value() gives an empty list for a
              // channel missing from the map.
              return std::make_unique<state::Derived<QList<models::VoicePresenceEntry>>>(
                  std::initializer_list<state::Node *> { &voicePresenceMapProvider },
                  [this, channelId] { return voicePresenceMapProvider.read().value(channelId); });
          },
          state::Disposal::AutoDispose)
    , m_auth(auth)
    , m_servers(servers)
    , m_signedInUserId({ &auth.currentUserProvider }, [this] { return ownUserId(); })
    , m_observedChannels({ &servers.channelsProvider, &voiceChannelIdProvider }, [this] {
        QStringList ids;
        for (const models::Channel &channel : m_servers.channelsProvider.read()) {
            if (channel.type == models::ChannelType::Voice)
                ids.append(channel.id);
        }
        // A call room is no channel: it has no presence rows to ask for.
        const std::optional<QString> &room = voiceChannelIdProvider.read();
        // The joined channel may belong to a server that is not selected. With voice channel B
        // listed and C joined the result is B, C; with B joined it stays B.
        if (room && !VoiceService::isCallRoomName(*room) && !ids.contains(*room))
            ids.append(*room);
        return ids;
    })
{
}

// Members go in reverse order of declaration, so m_context, and with it the connections from
// mirror(), ends before the services and the cells those connections write to.
VoiceProviders::~VoiceProviders() = default;

std::optional<QString> VoiceProviders::ownUserId()
{
    const auto &user = m_auth.currentUserProvider.read();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

void VoiceProviders::mirror(VoiceService &service)
{
    QObject::connect(&service, &VoiceService::channelIdChanged, &m_context,
        [this](const std::optional<QString> &id) { voiceChannelIdProvider.set(id); });
    QObject::connect(&service, &VoiceService::connectionStateChanged, &m_context,
        [this](VoiceConnectionState state) { voiceConnectionStateProvider.set(state); });
    QObject::connect(&service, &VoiceService::muteChanged, &m_context, [this](bool on) { voiceMutedProvider.set(on); });
    QObject::connect(
        &service, &VoiceService::deafenChanged, &m_context, [this](bool on) { voiceDeafenedProvider.set(on); });
    QObject::connect(&service, &VoiceService::talkingChanged, &m_context,
        [this](const QHash<QString, bool> &talking) { voiceTalkingProvider.set(talking); });
    QObject::connect(
        &service, &VoiceService::cameraChanged, &m_context, [this](bool on) { voiceCameraProvider.set(on); });
    QObject::connect(
        &service, &VoiceService::screenShareChanged, &m_context, [this](bool on) { voiceScreenShareProvider.set(on); });
    QObject::connect(
        &service, &VoiceService::connectedChanged, &m_context, [this](bool on) { voiceConnectedProvider.set(on); });
    QObject::connect(&service, &VoiceService::userVolumesChanged, &m_context,
        [this](const QHash<QString, double> &volumes) { userVolumesProvider.set(volumes); });
    // The signal carries no room, so the slot asks for the one held at delivery, which may already
    // be none. The QPointer in the cell also turns null if the room is deleted.
    QObject::connect(&service, &VoiceService::roomChanged, &m_context,
        [this, s = &service] { voiceRoomProvider.set(QPointer<media::MediaRoom>(s->room())); });
    // The loaded volumes are there before anyone listens.
    userVolumesProvider.set(service.userVolumes());
}

void VoiceProviders::followSignedInUser()
{
    // The call service's factory runs again on each rebuild and calls this again; without the flag
    // every change of user would add another listener.
    if (m_followingUser)
        return;
    m_followingUser = true;
    // Derived publishes only a different id: a token refresh of the same user keeps the call.
    state::listen(&m_context, m_signedInUserId, [this](const auto &, const auto &) {
        if (!callServiceProvider.isBuilt())
            return;
        // The cells outlive the service, so the old user's call is wiped before the new service,
        // which is handed the same cells, is built.
        incomingCallProvider.set(std::nullopt);
        activeCallFriendIdProvider.set(std::nullopt);
        friendsInCallProvider.set({});
        callRingingProvider.set(false);
        callServiceProvider.rebuild();
    });
}

} // namespace quenli::providers
