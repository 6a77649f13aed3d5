#pragma once

#include "models/channel.h"

#include <QPointer>

#include <chrono>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::providers {
class AuthProviders;
class PermissionProviders;
class RoleProviders;
class ServerProviders;
} // namespace quenli::providers

namespace quenli::ui::kit {
class Modal;
class OverlayLayer;
}

namespace quenli::ui::server_settings {

struct ChannelPermissionsDeps {
    providers::AuthProviders &auth;
    providers::ServerProviders &servers;
    providers::RoleProviders &roles;
    providers::PermissionProviders &permissions;
    config::ThemeManager &theme;
    core::ErrorZone &zone;
    QPointer<kit::OverlayLayer> layer;
    /// How long the status line stays.
    std::chrono::milliseconds statusTime = std::chrono::seconds(3);
};

/// Opens the permission overrides of `channel` (of the selected server):
/// a card of at most 600 × 500 centred on a page wider than 768 pixels,
/// else the whole page. Each opening reads the channel's stored overrides
/// again, so edits start from what others saved meanwhile. Returns the
/// modal at once (none without a layer).
kit::Modal *showChannelPermissions(ChannelPermissionsDeps deps, const models::Channel &channel);

} // namespace quenli::ui::server_settings
