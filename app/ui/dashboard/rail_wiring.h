#pragma once

#include "ui/dashboard/server_actions.h"

class QWidget;

namespace quenli::ui::panels {
class ServerRail;
}

namespace quenli::ui::dashboard {

/// The server rail over the user's servers and the selection: its model is
/// recomputed in the turn after either publishes; its actions are those of
/// server_actions.h.
panels::ServerRail *makeServerRail(ServerActionDeps deps, QWidget *parent = nullptr);

} // namespace quenli::ui::dashboard
