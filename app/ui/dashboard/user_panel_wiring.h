#pragma once

#include "models/user.h"
#include "ui/panels/panel_deps.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>

class QWidget;

namespace quenli::providers {
class VoiceProviders;
}

namespace quenli::ui::kit {
class OverlayLayer;
} // namespace quenli::ui::kit

namespace quenli::ui::panels {
class UserPanel;
}

namespace quenli::ui::dashboard {

struct UserPanelDeps {
    panels::PanelDeps panels;
    /// The voice strip's state; none: no strip.
    providers::VoiceProviders *voice;
    /// Where the pop-out opens.
    QPointer<kit::OverlayLayer> layer;
    /// The sign-out with its clean-up; its failure reaches the error zone.
    std::function<QCoro::Task<>()> logOut;
    /// None while there is no such screen.
    std::function<void()> openSettings;
    std::function<void()> openProfileEditor;
};

/// The own-user panel over the current user and the own status; the strip
/// and an open pop-out follow both in the turn after they publish.
panels::UserPanel *makeUserPanel(UserPanelDeps deps, QWidget *parent = nullptr);

/// Starts writing `status` for the signed-in user without waiting and shows
/// it at once through the user cache; nothing when signed out.
void chooseOwnStatus(const panels::PanelDeps &deps, models::UserStatus status);

} // namespace quenli::ui::dashboard
