#pragma once

#include "models/permission.h"
#include "providers/publish_grant.h"
#include "providers/voice_connection_state.h"
#include "ui/voice/voice_glyphs.h"

#include <QString>

#include <functional>
#include <optional>

namespace quenli::ui::voice {

/// What the room allows the user to start. Only server voice channels ask
/// the channel's permissions; in a one-to-one call, or without a room,
/// everything is allowed.
struct VoicePermissions {
    bool canSpeak = true;
    bool canUseCamera = true;
    bool canShareScreen = true;
    bool operator==(const VoicePermissions &) const = default;
};

VoicePermissions voicePermissionsFor(const std::optional<QString> &roomId,
    const std::function<bool(const QString &channelId, models::Permission::Value permission)> &has);
/// `channel` narrowed to what the room's token lets the user publish.
VoicePermissions grantedPermissions(const providers::PublishGrant &grant, const VoicePermissions &channel);

/// The voice state the controls show.
struct VoiceControlInputs {
    providers::VoiceConnectionState state = providers::VoiceConnectionState::Disconnected;
    bool muted = false;
    bool deafened = false;
    bool cameraOn = false;
    bool sharing = false;
    VoicePermissions permissions;
    bool operator==(const VoiceControlInputs &) const = default;
};

enum class ControlTint { White, Error, Green, Muted, Accent };
/// The circle behind a control: white at 0.1 or, while its feature is on,
/// 0.15; or the error colour; or none (the small buttons of the sidebar).
enum class ControlFill { Plain, Raised, Error, None };

struct ControlButtonModel {
    VoiceGlyph icon = VoiceGlyph::Mic;
    ControlTint tint = ControlTint::White;
    ControlFill fill = ControlFill::Plain;
    bool enabled = false;
    QString tooltip;
    bool operator==(const ControlButtonModel &) const = default;
};

/// The buttons of a room's controls, left to right. A user may always mute,
/// turn the camera off and stop sharing, but needs the room's permission to
/// unmute, turn the camera on or start sharing; none but Ring and
/// Disconnect works before the room is connected.
struct CallControlBarModel {
    ControlButtonModel mic;
    ControlButtonModel headphones;
    ControlButtonModel camera;
    ControlButtonModel screenShare;
    std::optional<ControlButtonModel> ring;
    ControlButtonModel disconnect;
    bool operator==(const CallControlBarModel &) const = default;
};

CallControlBarModel callControlBarFor(const VoiceControlInputs &inputs, bool showRing);

} // namespace quenli::ui::voice
