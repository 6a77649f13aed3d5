#pragma once

#include "ui/dashboard/server_actions.h"

#include <functional>

class QWidget;

namespace quenli::ui::panels {
class ChannelSidebar;
}

namespace quenli::ui::dashboard {

/// The channel sidebar over the selected server's channels, categories,
/// unread and notification state, the voice room and its participants: its
/// model is recomputed in the turn after any of them publishes; its actions
/// are those of sidebar_actions.h. The collapsed categories live as long as
/// the sidebar. `onNavigate` runs after the user has opened a channel or a
/// conversation from it.
panels::ChannelSidebar *makeChannelSidebar(
    ServerActionDeps deps, std::function<void()> onNavigate, QWidget *parent = nullptr);

} // namespace quenli::ui::dashboard
