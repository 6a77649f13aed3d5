#pragma once

#include "services/update_service.h"

#include <QPointer>

#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
class Preferences;
} // namespace quenli::core

namespace quenli::module {
class BackendSession;
}

namespace quenli::platform {
struct LaunchAtLogin;
}

namespace quenli::ui::kit {
class Modal;
class OverlayLayer;
} // namespace quenli::ui::kit

namespace quenli::ui::settings {

/// What the settings screen reads and writes.
struct SettingsScreenDeps {
    module::BackendSession &backend;
    config::ThemeManager &theme;
    core::ErrorZone &zone;
    core::Preferences &preferences;
    QPointer<kit::OverlayLayer> layer;
    /// The desktop's start at log-in (set up by the desktop integration);
    /// none: "Launch at startup" stays off and cannot be turned on.
    platform::LaunchAtLogin *launchAtLogin = nullptr;
    /// The running build; none shows no version.
    std::optional<services::AppVersion> version;
};

/// Opens the settings screen on the layer, sized once by the page's size
/// now: full-screen up to 768 pixels wide, else a centred 90% × 90% dialog
/// that a click beside it closes. It loads its values once; every change is
/// written at once. Returns the modal (none without a layer).
kit::Modal *showSettingsScreen(SettingsScreenDeps deps);

} // namespace quenli::ui::settings
