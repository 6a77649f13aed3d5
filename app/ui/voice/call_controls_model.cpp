/*
 * Turns voice state and rights into the icons, tooltips and enabled flags of the controls, as
 * plain values without widgets. Rights are worked out per channel, can be narrowed by the
 * publishing grant, and travel inside the inputs to callControlBarFor, which depends on nothing
 * but its arguments.
 */
#include "ui/voice/call_controls_model.h"

#include "providers/voice_service.h"

namespace quenli::ui::voice {

using providers::VoiceConnectionState;

// Without a room, or in a call room, `has` is not called and the default with all three rights
// true comes back.
VoicePermissions voicePermissionsFor(const std::optional<QString> &roomId,
    const std::function<bool(const QString &channelId, models::Permission::Value permission)> &has)
{
    if (!roomId || providers::VoiceService::isCallRoomName(*roomId))
        return {};
    return { has(*roomId, models::Permission::Speak), has(*roomId, models::Permission::UseCamera),
        has(*roomId, models::Permission::ScreenShare) };
}

VoicePermissions grantedPermissions(const providers::PublishGrant &grant, const VoicePermissions &channel)
{
    return { channel.canSpeak && grant.microphone, channel.canUseCamera && grant.camera,
        channel.canShareScreen && grant.screenShare };
}

namespace {

// `on` is the state that stands out, which for the microphone and headphones means muted or
// deafened, so their raised fill marks sound being off.
ControlButtonModel toggle(
    bool on, VoiceGlyph onIcon, VoiceGlyph offIcon, ControlTint onTint, bool enabled, QString tooltip)
{
    return { on ? onIcon : offIcon, on ? onTint : ControlTint::White, on ? ControlFill::Raised : ControlFill::Plain,
        enabled, std::move(tooltip) };
}

} // namespace

CallControlBarModel callControlBarFor(const VoiceControlInputs &in, bool showRing)
{
    const bool connected = in.state == VoiceConnectionState::Connected;
    const VoicePermissions &may = in.permissions;
    CallControlBarModel model;

    QString micTip = QStringLiteral("Mute");
    if (in.muted)
        micTip = may.canSpeak ? QStringLiteral("Unmute") : QStringLiteral("No permission to speak");
    // Without canSpeak, an unmuted user gets a working Mute button; once muted, the same button is
    // disabled and its tooltip gives the reason. Camera and screen share follow the same pattern
    // with their own rights.
    model.mic = toggle(in.muted, VoiceGlyph::MicOff, VoiceGlyph::Mic, ControlTint::Error,
        connected && (may.canSpeak || !in.muted), micTip);

    model.headphones = toggle(in.deafened, VoiceGlyph::HeadsetOff, VoiceGlyph::Headset, ControlTint::Error, connected,
        in.deafened ? QStringLiteral("Undeafen") : QStringLiteral("Deafen"));

    QString cameraTip = QStringLiteral("Camera Off");
    if (!in.cameraOn)
        cameraTip = may.canUseCamera ? QStringLiteral("Camera On") : QStringLiteral("No permission to use camera");
    model.camera = toggle(in.cameraOn, VoiceGlyph::VideoCamera, VoiceGlyph::VideoCameraOff, ControlTint::Green,
        connected && (may.canUseCamera || in.cameraOn), cameraTip);

    QString shareTip = QStringLiteral("Stop Sharing");
    if (!in.sharing)
        shareTip
            = may.canShareScreen ? QStringLiteral("Share Screen") : QStringLiteral("No permission to share screen");
    model.screenShare = toggle(in.sharing, VoiceGlyph::StopScreenShare, VoiceGlyph::ScreenShare, ControlTint::Green,
        connected && (may.canShareScreen || in.sharing), shareTip);

    if (showRing)
        model.ring = ControlButtonModel { VoiceGlyph::RingVolume, ControlTint::White, ControlFill::Plain, true,
            QStringLiteral("Ring") };
    // Enabled whatever the connection state, so an attempt still under way can be given up.
    model.disconnect
        = { VoiceGlyph::CallEnd, ControlTint::White, ControlFill::Error, true, QStringLiteral("Disconnect") };
    return model;
}

} // namespace quenli::ui::voice
