/*
 * Builds the server rail and connects it both ways. Its callbacks hand clicks, drags and menu
 * requests to the server actions or the servers holder, and changes in the servers or the
 * selection come back as a new model. A shared flag merges several publications of one turn into a
 * single rebuild.
 */
#include "ui/dashboard/rail_wiring.h"

#include "core/error_zone.h"
#include "providers/server_providers.h"
#include "state/verbs.h"
#include "ui/panels/server_rail.h"

#include <QTimer>

namespace quenli::ui::dashboard {

panels::ServerRail *makeServerRail(ServerActionDeps deps, QWidget *parent)
{
    // Filled once the rail exists, as the menu callbacks that need it are built first.
    auto rail = std::make_shared<QPointer<panels::ServerRail>>();
    panels::ServerRailActions actions;
    const panels::PanelDeps panelDeps = deps.panels;
    actions.chooseServer = [panelDeps](const QString &id) { chooseServer(panelDeps, id); };
    actions.chooseHome = [panelDeps] { chooseHome(panelDeps); };
    actions.reorder = [panelDeps](int from, int to) {
        // Shown at once; a failed write is not reported.
        core::detach(panelDeps.zone, panelDeps.servers.serversProvider.get().reorder(from, to));
    };
    actions.openServerMenu = [deps, rail](const QString &id, QPoint at) {
        core::detach(deps.panels.zone, openServerMenu(deps, QPointer<QWidget>(rail->data()), id, at));
    };
    actions.openAddMenu = [deps, rail](QPoint at) {
        core::detach(deps.panels.zone, openAddMenu(deps, QPointer<QWidget>(rail->data()), at));
    };
    auto *widget = new panels::ServerRail(panelDeps.theme, std::move(actions), deps.pictures, parent);
    *rail = widget;
    auto queued = std::make_shared<bool>(false);
    auto refresh = [widget, panelDeps] {
        widget->setModel(panels::serverRailFor(
            { panelDeps.servers.serversProvider.read(), panelDeps.servers.selectedServerIdProvider.read() }));
    };
    auto queue = [widget, refresh, queued](const auto &) {
        if (*queued)
            return;
        *queued = true;
        // With the rail as context, the pending call is dropped if the rail is destroyed first.
        QTimer::singleShot(0, widget, [refresh, queued] {
            *queued = false;
            // The flag is already down here, so a publication during the rebuild queues another
            // one.
            refresh();
        });
    };
    state::watch(widget, panelDeps.servers.serversProvider, queue);
    state::watch(widget, panelDeps.servers.selectedServerIdProvider, queue);
    // The rail is returned with a model, without waiting for a publication.
    refresh();
    return widget;
}

} // namespace quenli::ui::dashboard
