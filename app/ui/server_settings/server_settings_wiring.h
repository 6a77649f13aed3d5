#pragma once

#include "ui/kit/quenli_avatar.h"

#include <QPointer>

#include <memory>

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
class Modal;
class OverlayLayer;
}

namespace quenli::ui::server_settings {

/// What the settings screens read and change.
struct ServerSettingsDeps {
    module::BackendSession &backend;
    config::ThemeManager &theme;
    core::ErrorZone &zone;
    QPointer<kit::OverlayLayer> layer;
    /// Stored pictures; a replaced server icon is forgotten through it.
    std::shared_ptr<const kit::PictureSource> pictures;
    /// The image chooser of the icon; none: the icon cannot be changed.
    platform::FileDialogs *files = nullptr;
};

/// Opens the settings of the selected server on the layer, sized once by
/// the page's size now: full-screen up to 768 pixels wide, else a centred
/// 90% × 90% dialog that a click beside it closes. Returns the modal at
/// once (none without a layer); nothing is awaited.
kit::Modal *showServerSettings(ServerSettingsDeps deps);

} // namespace quenli::ui::server_settings
