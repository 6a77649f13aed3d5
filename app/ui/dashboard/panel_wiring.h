#pragma once

#include "core/clock.h"
#include "models/friendship.h"
#include "ui/panels/panel_deps.h"

#include <QWidget>

#include <functional>

namespace quenli::ui::panels {
} // namespace quenli::ui::panels

namespace quenli::providers {
class CallService;
}

namespace quenli::ui::voice {
class IncomingCallOverlay;
}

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
/// The card of the ringing `call`; `onJoined` runs after Join has started the call.
voice::IncomingCallOverlay *makeIncomingCallCard(panels::PanelDeps deps, providers::CallService &calls,
    models::Friendship call, std::function<void()> onJoined, const core::Timings &timings, QWidget *parent);

} // namespace quenli::ui::dashboard
