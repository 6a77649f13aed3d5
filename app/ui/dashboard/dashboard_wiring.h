#pragma once

#include "state/holder.h"
#include "ui/dashboard/call_actions.h"
#include "ui/kit/quenli_avatar.h"
#include "ui/panels/panel_deps.h"

#include <memory>

namespace quenli::module {
class BackendSession;
}

namespace quenli::providers {
class ExtensionProviders;
class NotificationBannerNotifier;
class VoiceProviders;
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
    /// Avatar and server pictures from storage.
    std::shared_ptr<const kit::AvatarPictures> pictures;
};

DashboardWiring wireDashboard(module::BackendSession &backend, config::ThemeManager &theme, core::ErrorZone &zone);

} // namespace quenli::ui::dashboard
