#pragma once

#include "models/channel.h"
#include "state/holder.h"
#include "ui/dashboard/call_actions.h"
#include "ui/dashboard/composer_wiring.h"
#include "ui/dashboard/profile_wiring.h"
#include "ui/dashboard/server_panel_wiring.h"
#include "ui/kit/network_image_cache.h"
#include "ui/kit/picture_source.h"
#include "ui/panels/panel_deps.h"

#include <functional>
#include <memory>

namespace quenli::core {
class Preferences;
}

namespace quenli::module {
class BackendSession;
}

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {
class ExtensionProviders;
class NotificationBannerNotifier;
class VoiceProviders;
class AttachmentUrls;
}

namespace quenli::platform {
struct FileDialogs;
struct LaunchAtLogin;
}

namespace quenli::ui::kit {
class AvatarPictures;
class NetworkImageCache;
class OverlayLayer;
}

namespace quenli::ui::dashboard {

/// What the main screen and the views it lays out read and call, taken from
/// the backend session in this one place: no other file of the screen sees
/// the session, its client or its services.
struct DashboardWiring {
    panels::PanelDeps panels;
    providers::VoiceProviders &voice;
    providers::ExtensionProviders &extensions;
    state::Holder<providers::NotificationBannerNotifier> &banners;
    CallActions calls;
    /// What the pointers of `panels` to images and addresses point to.
    std::shared_ptr<kit::NetworkImageCache> images;
    std::shared_ptr<kit::AvatarPictures> avatarPictures;
    std::shared_ptr<providers::AttachmentUrls> attachmentUrls;
    /// Stored pictures that are no avatars (server and extension icons) through the image cache.
    std::shared_ptr<const kit::PictureSource> pictures;
    /// Opens the selected server's settings on a page's overlay layer.
    std::function<void(kit::OverlayLayer &layer)> showServerSettings;
    /// Opens the permission overrides of a channel of the selected server.
    std::function<void(kit::OverlayLayer &layer, const models::Channel &channel)> showChannelPermissions;
    /// Open the settings screen and the own profile editor on a page's
    /// overlay layer; none without the preferences.
    std::function<void(kit::OverlayLayer &layer)> showSettings;
    std::function<void(kit::OverlayLayer &layer)> showProfileEditor;
    /// Logs the user out with the clean-up of push, presence, selection and cache.
    std::function<QCoro::Task<>()> logOut;
    /// The composers of the open channel and conversation.
    std::function<messages::Composer *()> channelComposer;
    std::function<messages::Composer *()> dmComposer;
    /// Sends an extension panel's event as the signed-in user.
    SendPanelEvent sendPanelEvent;
};

/// Image bytes over a connection of their own: they need no credentials and
/// must not queue behind the backend's requests.
kit::ImageFetch imageFetch();
/// The bytes at an http or https address for a download; fails with
/// "Download failed" for a status other than 200.
std::function<QCoro::Task<QByteArray>(QUrl)> downloadFetch();

/// Stored pictures through `images`: public storage addresses, a size asking
/// for the image transform "cover" (none for the stored image itself).
std::shared_ptr<const kit::PictureSource> storagePictures(
    supabase::SupabaseClient &client, const std::shared_ptr<kit::NetworkImageCache> &images);

/// Avatar pictures through `images`: the public storage address of a path
/// ("bucket/object") as a "cover" square, none for a path without both parts.
std::shared_ptr<kit::AvatarPictures> storageAvatars(supabase::SupabaseClient &client, kit::NetworkImageCache &images);

/// The composers' send steps and commands over `backend`; both composers
/// share one series of upload stamps, so no two files get one object name.
ComposerDeps composerDepsOf(module::BackendSession &backend, platform::FileDialogs *files = nullptr);
/// The profile cards' holders and reads over `backend`.
ProfileDeps profileDepsOf(module::BackendSession &backend, config::ThemeManager &theme, core::ErrorZone &zone,
    kit::AvatarPictures *avatars = nullptr, kit::NetworkImageCache *images = nullptr);

DashboardWiring wireDashboard(module::BackendSession &backend, config::ThemeManager &theme, core::ErrorZone &zone,
    platform::FileDialogs *files = nullptr, core::Preferences *preferences = nullptr,
    platform::LaunchAtLogin *launchAtLogin = nullptr);

} // namespace quenli::ui::dashboard
