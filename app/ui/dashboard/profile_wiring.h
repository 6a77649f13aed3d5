#pragma once

#include "models/user.h"
#include "services/profile_service.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::providers {
class AuthProviders;
class PresenceProviders;
class ServerProviders;
class SocialProviders;
} // namespace quenli::providers

namespace quenli::ui::kit {
class AvatarPictures;
class NetworkImageCache;
class OverlayLayer;
} // namespace quenli::ui::kit

namespace quenli::ui::dashboard {

struct ProfileDeps {
    providers::AuthProviders &auth;
    providers::PresenceProviders &presence;
    providers::ServerProviders &servers;
    providers::SocialProviders &social;
    /// The profile service's reads of a user's profile and of a bot's extension.
    std::function<QCoro::Task<std::optional<models::User>>(QString userId)> fetchProfile;
    std::function<QCoro::Task<std::optional<services::BotExtension>>(QString botUserId)> fetchBotExtension;
    config::ThemeManager &theme;
    core::ErrorZone &zone;
    kit::AvatarPictures *avatars = nullptr;
    kit::NetworkImageCache *images = nullptr;
};

/// A user's profile card on `layer`, centred, closed by a click beside it;
/// ends when it closes. Its friendship actions write through the holders.
[[nodiscard]] QCoro::Task<> showUserProfilePopout(ProfileDeps deps, kit::OverlayLayer &layer, QString userId);
/// A bot's card with the extension bound to it.
[[nodiscard]] QCoro::Task<> showBotProfilePopout(ProfileDeps deps, kit::OverlayLayer &layer, QString botUserId);

} // namespace quenli::ui::dashboard
