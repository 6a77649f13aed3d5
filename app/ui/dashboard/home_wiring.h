#pragma once

#include "ui/dashboard/server_actions.h"

#include <QWidget>

#include <functional>

namespace quenli::ui::panels {
class FriendsPage;
class HomeSidebar;
} // namespace quenli::ui::panels

namespace quenli::ui::dashboard {

// The home view's panels over the friendships, the user cache, presence,
// unread and muted conversations, their activity and the calls: each model
// is recomputed at most once per event-loop turn after a holder it reads
// publishes, and the actions write the selection and the friendships.

/// `onNavigate` runs after the user has opened the friends page or a conversation.
panels::HomeSidebar *makeHomeSidebar(ServerActionDeps deps, std::function<void()> onNavigate);
/// The page's filter lives as long as the page.
panels::FriendsPage *makeFriendsPage(ServerActionDeps deps, QWidget *parent = nullptr);

} // namespace quenli::ui::dashboard
