#pragma once

#include "ui/panels/panel_deps.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace quenli::ui::panels {
} // namespace quenli::ui::panels

namespace quenli::ui::messages {
class PinnedMessagesPanel;
}

namespace quenli::ui::dashboard {

// The side panels built over the holders: each view model is recomputed at
// most once per event-loop turn after a holder it reads publishes, and the
// panel's actions write the selection.

/// The pins of the open channel or, with `dmFriendId`, of that conversation;
/// they load once, just after the panel is made.
messages::PinnedMessagesPanel *makePinnedPanel(
    panels::PanelDeps deps, std::optional<QString> dmFriendId, QWidget *parent = nullptr);

} // namespace quenli::ui::dashboard
