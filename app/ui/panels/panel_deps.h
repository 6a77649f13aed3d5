#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::providers {
class AuthProviders;
class MessageProviders;
class PermissionProviders;
class PresenceProviders;
class RoleProviders;
class ServerProviders;
class SocialProviders;
class AttachmentUrls;
}

namespace quenli::platform {
struct FileDialogs;
}

namespace quenli::ui::kit {
class AvatarPictures;
class NetworkImageCache;
}

class QWidget;

namespace quenli::ui::panels {

/// The holders the side panels and conversation views read, by reference.
struct PanelDeps {
    providers::AuthProviders &auth;
    providers::PresenceProviders &presence;
    providers::ServerProviders &servers;
    providers::PermissionProviders &permissions;
    providers::MessageProviders &messages;
    providers::SocialProviders &social;
    providers::RoleProviders &roles;
    config::ThemeManager &theme;
    /// Where failures of work the panels start without waiting end up.
    core::ErrorZone &zone;
    /// Network images (attachments, embeds) and the pictures of avatar
    /// paths; without them rows and avatars draw their placeholders.
    kit::NetworkImageCache *images = nullptr;
    kit::AvatarPictures *avatarPictures = nullptr;
    /// Displayable addresses of attachment paths.
    providers::AttachmentUrls *attachmentUrls = nullptr;
    /// The bytes at an address, for the image viewer's download; fails
    /// with "Download failed" for a status other than 200.
    std::function<QCoro::Task<QByteArray>(QUrl url)> download = {};
    /// The save dialog of downloads.
    platform::FileDialogs *files = nullptr;
    /// Opens a user's profile card over the page that `context` stands in,
    /// a bot's own card for a bot.
    std::function<void(QWidget *context, const QString &userId)> showProfile = {};
    /// Opens the user profile card, also for a bot: what a message's author
    /// and a mention open.
    std::function<void(QWidget *context, const QString &userId)> showUserProfile = {};
};

/// The display name of a user: the shown name, else the username.
template <class U> QString shownName(const U &user)
{
    return user.displayName.isEmpty() ? user.username : user.displayName;
}

} // namespace quenli::ui::panels
