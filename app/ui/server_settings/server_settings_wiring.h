#pragma once

#include "models/extension_listing.h"
#include "ui/kit/picture_source.h"

#include <QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::module {
class BackendSession;
}

namespace quenli::providers {
class AuthProviders;
class ExtensionProviders;
class PermissionProviders;
class RoleProviders;
class ServerProviders;
} // namespace quenli::providers

namespace quenli::platform {
struct FileDialogs;
}

namespace quenli::ui::kit {
class AvatarPictures;
class Modal;
class OverlayLayer;
} // namespace quenli::ui::kit

namespace quenli::ui::server_settings {

/// The extension service's writes and the listing read, over the backend's client.
struct ExtensionCalls {
    std::function<QCoro::Task<>(QString installationId, bool enabled)> setEnabled;
    std::function<QCoro::Task<>(QString installationId)> uninstall;
    std::function<QCoro::Task<>(QString serverId, QString extensionId)> install;
    std::function<QCoro::Task<std::optional<models::ExtensionListing>>(QString extensionId)> lookUp;
};

/// What the settings screens read and change.
struct ServerSettingsDeps {
    providers::AuthProviders &auth;
    providers::ServerProviders &servers;
    providers::RoleProviders &roles;
    providers::PermissionProviders &permissions;
    providers::ExtensionProviders &extensions;
    ExtensionCalls extensionCalls;
    config::ThemeManager &theme;
    core::ErrorZone &zone;
    QPointer<kit::OverlayLayer> layer;
    /// Stored icons; a replaced server icon is forgotten through it.
    std::shared_ptr<const kit::PictureSource> pictures;
    /// The member and ban rows' avatar pictures.
    kit::AvatarPictures *avatars = nullptr;
    /// The image chooser of the icon; none: the icon cannot be changed.
    platform::FileDialogs *files = nullptr;
};

/// Opens the settings of the selected server on the layer, sized once by
/// the page's size now: full-screen up to 768 pixels wide, else a centred
/// 90% × 90% dialog that a click beside it closes. Returns the modal at
/// once (none without a layer); nothing is awaited.
kit::Modal *showServerSettings(ServerSettingsDeps deps);

/// The screen's holders and calls, taken from `backend` in this one place.
ServerSettingsDeps serverSettingsDepsOf(module::BackendSession &backend, config::ThemeManager &theme,
    core::ErrorZone &zone, QPointer<kit::OverlayLayer> layer, std::shared_ptr<const kit::PictureSource> pictures,
    kit::AvatarPictures *avatars, platform::FileDialogs *files = nullptr);

struct ChannelPermissionsDeps;
/// The overrides dialog's holders, from `backend`; the status line stays `statusTime`.
ChannelPermissionsDeps channelPermissionsDepsOf(module::BackendSession &backend, config::ThemeManager &theme,
    core::ErrorZone &zone, QPointer<kit::OverlayLayer> layer,
    std::chrono::milliseconds statusTime = std::chrono::seconds(3));

} // namespace quenli::ui::server_settings
