#pragma once

#include "flows/panel_events.h"
#include "ui/panels/panel_deps.h"

#include <QCoroTask>

#include <functional>

namespace quenli::core {
class Preferences;
}

namespace quenli::providers {
class ExtensionProviders;
}

namespace quenli::ui::panels {
class ServerPanel;
}

namespace quenli::ui::dashboard {

/// Sends an event of a panel to the extension `extensionId` in `serverId`.
using SendPanelEvent = std::function<QCoro::Task<bool>(QString serverId, QString extensionId, flows::PanelEvent)>;

struct ServerPanelDeps {
    providers::ExtensionProviders &extensions;
    core::Preferences &preferences;
    SendPanelEvent sendEvent;
};

/// The selected server's right-hand panel: the member list and, beside it,
/// the rail of the server's extension panels with the chosen one's live
/// description; its holder is watched only while that panel shows.
panels::ServerPanel *makeServerPanel(panels::PanelDeps deps, ServerPanelDeps side, QWidget *parent = nullptr);

} // namespace quenli::ui::dashboard
