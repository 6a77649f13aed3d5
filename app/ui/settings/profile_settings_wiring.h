#pragma once

#include <QPointer>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::module {
class BackendSession;
}

namespace quenli::platform {
struct FileDialogs;
}

namespace quenli::ui::kit {
class AvatarPictures;
class Modal;
class OverlayLayer;
} // namespace quenli::ui::kit

namespace quenli::ui::settings {

/// What the profile editor reads and changes.
struct ProfileSettingsDeps {
    module::BackendSession &backend;
    config::ThemeManager &theme;
    core::ErrorZone &zone;
    QPointer<kit::OverlayLayer> layer;
    kit::AvatarPictures *pictures = nullptr;
    /// The image chooser of the avatar; none: no photo can be uploaded.
    platform::FileDialogs *files = nullptr;
};

/// Opens the signed-in user's profile editor on the layer, 440 pixels wide
/// and 80% of the page's height. Closing it (the cross, Escape, a click
/// beside it) first saves the display name and the headline; it closes once
/// they are saved or had nothing to save. A save that failed is told in a
/// message, and closing again with the same texts then discards them.
kit::Modal *showProfileSettings(ProfileSettingsDeps deps);

} // namespace quenli::ui::settings
