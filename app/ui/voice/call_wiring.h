#pragma once

#include "core/clock.h"
#include "models/friendship.h"
#include "ui/panels/panel_deps.h"
#include "ui/voice/call_control_bar.h"

#include <QString>

#include <functional>

class QWidget;

namespace quenli::providers {
class VoiceProviders;
}

namespace quenli::ui::voice {

class DirectCallView;
class IncomingCallOverlay;
class VoiceChannelView;
class VoiceStrip;

/// The controls' state in the current room, permissions included. Every
/// place that shows these controls reads it, so each refuses the same.
VoiceControlInputs voiceControlInputs(panels::PanelDeps deps, providers::VoiceProviders &voice);

/// The controls' actions on the voice service, with the room's own way of
/// disconnecting; Ring is left for the caller to set.
CallControlActions voiceControlActions(
    panels::PanelDeps deps, providers::VoiceProviders &voice, std::function<void()> disconnect);

/// The content of the selected voice channel, or of the room the user is in.
VoiceChannelView *makeVoiceChannelView(
    panels::PanelDeps deps, providers::VoiceProviders &voice, QWidget *parent = nullptr);

/// The own-user panel's strip while in a room; its Disconnect ends an active
/// call, else leaves the room. A refused unmute shows a snack bar.
VoiceStrip *makeVoiceStrip(panels::PanelDeps deps, providers::VoiceProviders &voice, QWidget *parent = nullptr);

/// The view of the call with `friendId`, kept current by the holders.
DirectCallView *makeDirectCallView(
    panels::PanelDeps deps, providers::VoiceProviders &voice, QString friendId, QWidget *parent = nullptr);

/// The card of `call` ringing: Join accepts it (then `onJoined`), Dismiss
/// or no answer declines it. The caller is fetched when not yet known.
IncomingCallOverlay *makeIncomingCallOverlay(panels::PanelDeps deps, providers::VoiceProviders &voice,
    models::Friendship call, std::function<void()> onJoined, const core::Timings &timings, QWidget *parent);

} // namespace quenli::ui::voice
