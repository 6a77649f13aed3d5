#pragma once

#include "ui/panels/panel_deps.h"

namespace quenli::ui::panels {
class MemberList;
}

namespace quenli::ui::dashboard {

/// The selected server's member list with its profile cards, its
/// moderation menu (roles, kick, ban) and the role assignment dialog.
panels::MemberList *makeMemberList(const panels::PanelDeps &deps);

} // namespace quenli::ui::dashboard
