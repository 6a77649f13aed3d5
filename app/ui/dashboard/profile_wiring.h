#pragma once

#include <QCoroTask>
#include <QString>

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

namespace quenli::ui::kit {
class NetworkImageCache;
class OverlayLayer;
class PictureSource;
} // namespace quenli::ui::kit

namespace quenli::ui::dashboard {

struct ProfileDeps {
    module::BackendSession &backend;
    config::ThemeManager &theme;
    core::ErrorZone &zone;
    std::shared_ptr<const kit::PictureSource> pictures;
    kit::NetworkImageCache *images = nullptr;
};

/// A user's profile card on `layer`, centred, closed by a click beside it;
/// ends when it closes. Its friendship actions write through the holders.
[[nodiscard]] QCoro::Task<> showUserProfilePopout(ProfileDeps deps, kit::OverlayLayer &layer, QString userId);
/// A bot's card with the extension bound to it.
[[nodiscard]] QCoro::Task<> showBotProfilePopout(ProfileDeps deps, kit::OverlayLayer &layer, QString botUserId);

} // namespace quenli::ui::dashboard
