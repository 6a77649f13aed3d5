/*
 * Connects the voice widgets to the providers and services behind them. The make functions build
 * closures that read current state into models and closures that turn clicks into service calls,
 * hand them to a new widget and subscribe it to state changes. A click therefore changes only the
 * service, and the widget follows when the providers change. Asynchronous calls are detached into
 * deps.zone instead of being awaited. The closures hold `voice` by reference, so it has to outlive
 * the widgets made here.
 */
#include "ui/voice/call_wiring.h"

#include "core/error_zone.h"
#include "core/preferences.h"
#include "providers/auth_providers.h"
#include "providers/permission_providers.h"
#include "providers/server_providers.h"
#include "providers/voice_providers.h"
#include "state/verbs.h"
#include "ui/kit/overlay_layer.h"
#include "ui/refresh_on.h"
#include "ui/voice/colour_correction.h"
#include "ui/voice/direct_call_view.h"
#include "ui/voice/incoming_call_overlay.h"
#include "ui/voice/screen_share_picker.h"
#include "ui/voice/voice_channel_view.h"
#include "ui/voice/voice_strip.h"

namespace quenli::ui::voice {

namespace {

// `deps` comes by value because the coroutine is suspended while the picker is open and outlives
// the call that started it; `voice` and `layer` are references and must last until it ends. A
// cancelled picker yields no value, and sharing is left as it was.
QCoro::Task<> chooseAndShare(panels::PanelDeps deps, providers::VoiceProviders &voice, kit::OverlayLayer &layer)
{
    providers::VoiceService &service = voice.voiceServiceProvider.get();
    core::Preferences &preferences = service.preferences();
    ScreenSharePickerDeps picker { deps.theme, service.desktopCapturer(), deps.zone,
        [&preferences](const QString &key) -> std::optional<int> {
            const auto value = preferences.getInt(key);
            return value ? std::optional<int>(int(*value)) : std::nullopt;
        },
        // Stored on its own; a failed write costs only the remembered choice.
        [&preferences](const QString &key, int value) { preferences.setInt(key, value); } };
    picker.limits = service.screenShareLimits();
    const std::optional<ScreenShareResult> chosen = co_await showScreenSharePicker(layer, std::move(picker));
    if (!chosen)
        co_return;
    co_await service.toggleScreenShare({ chosen->source.id, chosen->fps, chosen->resolution });
}

} // namespace

VoiceControlInputs voiceControlInputs(panels::PanelDeps deps, providers::VoiceProviders &voice)
{
    VoiceControlInputs in;
    in.state = voice.voiceConnectionStateProvider.read();
    in.muted = voice.voiceMutedProvider.read();
    in.deafened = voice.voiceDeafenedProvider.read();
    in.cameraOn = voice.voiceCameraProvider.read();
    in.sharing = voice.voiceScreenShareProvider.read();
    // The room's grant holds wherever the user is; the channel's own rights
    // are known only while its server is the one shown.
    const std::optional<QString> &joined = voice.voiceChannelIdProvider.read();
    const QList<models::Channel> &shown = deps.servers.channelsProvider.read();
    // Finding the joined room in the shown list is how its server is recognised. If it is not
    // there, the channel rights default to true and the grant alone decides: a grant for the
    // microphone only lets the user speak but not start the camera or sharing. If it is there, a
    // channel right that is false wins even where the grant allows it.
    const bool onItsServer = joined
        && std::any_of(shown.cbegin(), shown.cend(), [&joined](const models::Channel &c) { return c.id == *joined; });
    in.permissions = grantedPermissions(voice.voiceServiceProvider.get().publishGrant(),
        onItsServer ? voicePermissionsFor(joined,
            [&deps](const QString &channelId, models::Permission::Value permission) {
                return deps.permissions.hasChannelPermissionProvider({ channelId, permission }).read();
            })
                    : VoicePermissions {});
    return in;
}

// Ring stays empty here and is filled in by makeDirectCallView. Ending a call and leaving a
// channel go through different services, so the caller supplies `disconnect`.
CallControlActions voiceControlActions(
    panels::PanelDeps deps, providers::VoiceProviders &voice, std::function<void()> disconnect)
{
    CallControlActions actions;
    actions.toggleMute = [&voice] { voice.voiceServiceProvider.get().toggleMute(); };
    actions.toggleDeafen = [&voice] { voice.voiceServiceProvider.get().toggleDeafen(); };
    actions.toggleCamera = [deps, &voice] { core::detach(deps.zone, voice.voiceServiceProvider.get().toggleCamera()); };
    actions.startScreenShare = [deps, &voice](QWidget *from) {
        // The picker needs an overlay layer, looked up from the clicked widget; when there is
        // none, the click does nothing.
        if (kit::OverlayLayer *layer = kit::overlayLayerFor(from))
            core::detach(deps.zone, chooseAndShare(deps, voice, *layer));
    };
    // The empty argument asks for no source, unlike the call in chooseAndShare, which names one
    // with its frame rate and resolution.
    actions.stopScreenShare
        = [deps, &voice] { core::detach(deps.zone, voice.voiceServiceProvider.get().toggleScreenShare({})); };
    actions.disconnect = std::move(disconnect);
    return actions;
}

VoiceChannelView *makeVoiceChannelView(panels::PanelDeps deps, providers::VoiceProviders &voice, QWidget *parent)
{
    using models::Permission;
    // Answers for the selected channel, which need not be the joined one. With nothing selected it
    // is false and no permission is looked up.
    const auto selectedMay = [deps](Permission::Value permission) {
        const auto &channel = deps.servers.selectedChannelProvider.read();
        return channel && deps.permissions.hasChannelPermissionProvider({ channel->id, permission }).read();
    };
    VoiceChannelViewDeps viewDeps { .tiles = { deps.theme, deps.avatarPictures, videoSaturation(false) } };
    viewDeps.model = [deps, &voice, selectedMay] {
        VoiceChannelInputs in;
        in.room = voice.voiceRoomProvider.read();
        in.state = voice.voiceConnectionStateProvider.read();
        in.talking = voice.voiceTalkingProvider.read();
        in.ownDeafened = voice.voiceDeafenedProvider.read();
        if (const auto &joined = voice.voiceChannelIdProvider.read())
            in.presence = voice.voicePresenceMapProvider.read().value(*joined);
        if (const auto &channel = deps.servers.selectedChannelProvider.read())
            in.channelName = channel->name;
        in.canConnect = selectedMay(Permission::Connect);
        in.canSpeak = selectedMay(Permission::Speak);
        return voiceChannelFor(in);
    };
    viewDeps.controls = [deps, &voice] { return voiceControlInputs(deps, voice); };
    // User and channel are read at the click, so the join goes to the channel selected then, not
    // the one selected when the view was made. If either is absent nothing happens; a missing
    // avatar path becomes an empty string.
    viewDeps.join = [deps, &voice](bool startMuted) {
        const auto &me = deps.auth.currentUserProvider.read();
        const auto &channel = deps.servers.selectedChannelProvider.read();
        if (!me || !channel)
            return;
        // The join leaves any other room and reports its own failures.
        core::detach(deps.zone,
            voice.voiceServiceProvider.get().join(channel->id, me->id, me->avatarPath.value_or(QString()),
                panels::shownName(*me), providers::VoiceJoinOptions { channel->name, startMuted }));
    };
    viewDeps.actions = voiceControlActions(
        deps, voice, [deps, &voice] { core::detach(deps.zone, voice.voiceServiceProvider.get().leave()); });
    auto *view = new VoiceChannelView(std::move(viewDeps), parent);
    // This list has to keep up with what `model` and `controls` read. State added to those
    // closures but not covered here would stay stale on screen until something listed changes.
    refreshOn(
        view, [view] { view->refresh(); }, deps.servers.selectedChannelProvider,
        deps.permissions.visibleChannelsProvider, voice.voiceRoomProvider, voice.voiceTalkingProvider,
        voice.voiceDeafenedProvider, voice.voiceMutedProvider, voice.voiceCameraProvider,
        voice.voiceScreenShareProvider, voice.voiceConnectionStateProvider, voice.voiceChannelIdProvider,
        voice.voicePresenceMapProvider);
    return view;
}

VoiceStrip *makeVoiceStrip(panels::PanelDeps deps, providers::VoiceProviders &voice, QWidget *parent)
{
    auto *strip = new VoiceStrip(deps.theme,
        voiceControlActions(deps, voice,
            [deps, &voice] {
                // Decided at the click, since one strip serves both calls and channels: a set
                // friend id means a call, which the call service ends; otherwise the voice service
                // leaves the room.
                if (voice.activeCallFriendIdProvider.read())
                    core::detach(deps.zone, voice.callServiceProvider.get().endCall());
                else
                    core::detach(deps.zone, voice.voiceServiceProvider.get().leave());
            }),
        parent);
    refreshOn(
        strip,
        [strip, deps, &voice] {
            strip->setModel(voiceStripFor(voice.voiceChannelIdProvider.read(), voiceControlInputs(deps, voice)));
        },
        voice.voiceChannelIdProvider, voice.voiceConnectionStateProvider, voice.voiceMutedProvider,
        voice.voiceDeafenedProvider, voice.voiceCameraProvider, voice.voiceScreenShareProvider,
        deps.permissions.visibleChannelsProvider);
    QObject::connect(&voice.voiceServiceProvider.get(), &providers::VoiceService::micDenied, strip,
        &VoiceStrip::showMicrophoneRefused);
    return strip;
}

DirectCallView *makeDirectCallView(
    panels::PanelDeps deps, providers::VoiceProviders &voice, QString friendId, QWidget *parent)
{
    CallControlActions actions = voiceControlActions(
        deps, voice, [deps, &voice] { core::detach(deps.zone, voice.callServiceProvider.get().endCall()); });
    // Has to be set before `actions` is moved into viewDeps below; a bar given an empty ring
    // callback drops the Ring entry from its model.
    actions.ring = [deps, &voice] { core::detach(deps.zone, voice.callServiceProvider.get().ringFriend()); };
    DirectCallViewDeps viewDeps {
        deps.theme,
        deps.avatarPictures,
        [deps, &voice, friendId] {
            DirectCallInputs in;
            // While the cache has no value, friendUser keeps its default. The cache is in the
            // refresh list below, so the view catches up when it changes.
            const auto users = deps.auth.userCacheProvider.read();
            if (users)
                in.friendUser = users->value(friendId);
            in.room = voice.voiceRoomProvider.read();
            in.talking = voice.voiceTalkingProvider.read();
            in.ownDeafened = voice.voiceDeafenedProvider.read();
            in.state = voice.voiceConnectionStateProvider.read();
            in.ringing = voice.callRingingProvider.read();
            return directCallFor(in);
        },
        [deps, &voice] { return voiceControlInputs(deps, voice); },
        std::move(actions),
        {},
    };
    auto *view = new DirectCallView(std::move(viewDeps), friendId, parent);
    refreshOn(
        view, [view] { view->refresh(); }, deps.auth.userCacheProvider, voice.voiceRoomProvider,
        voice.voiceTalkingProvider, voice.voiceDeafenedProvider, voice.voiceMutedProvider, voice.voiceCameraProvider,
        voice.voiceScreenShareProvider, voice.voiceConnectionStateProvider, voice.voiceChannelIdProvider,
        voice.callRingingProvider);
    return view;
}

IncomingCallOverlay *makeIncomingCallOverlay(panels::PanelDeps deps, providers::VoiceProviders &voice,
    models::Friendship call, std::function<void()> onJoined, const core::Timings &timings, QWidget *parent)
{
    IncomingCallActions actions;
    // The call is captured by copy because the card may be answered long after this function
    // returns. With no current user the join still goes ahead, with an empty avatar path and name.
    actions.join = [deps, &voice, call, onJoined] {
        const auto &me = deps.auth.currentUserProvider.read();
        const QString avatarPath = me ? me->avatarPath.value_or(QString()) : QString();
        const QString name = me ? panels::shownName(*me) : QString();
        core::detach(deps.zone, voice.callServiceProvider.get().joinFromNotification(call, avatarPath, name));
        // Runs once the join has been started, without waiting for it to finish or knowing whether
        // it succeeded.
        if (onJoined)
            onJoined();
    };
    actions.dismiss
        = [deps, &voice, call] { core::detach(deps.zone, voice.callServiceProvider.get().dismissNotification(call)); };
    auto *card = new IncomingCallOverlay(deps.theme, deps.avatarPictures, call.id, std::move(actions), timings, parent);
    // With no caller id there is nobody to look up, so the card is returned without a model being
    // set; the dereference below relies on this check.
    if (!call.callCallerId)
        return card;
    const QString callerId = *call.callCallerId;
    state::watch(card, deps.auth.userCacheProvider, [card, callerId](const auto &users) {
        card->setModel(incomingCallFor(users ? users->value(callerId) : std::nullopt));
    });
    const auto users = deps.auth.userCacheProvider.read();
    // A caller already in the cache is not fetched again. Otherwise the card is returned without
    // waiting, and the watch above updates it when the cache changes.
    if (!users || !users->contains(callerId))
        core::detach(deps.zone, deps.auth.userCacheProvider.get().fetchMany({ callerId }));
    return card;
}

} // namespace quenli::ui::voice
