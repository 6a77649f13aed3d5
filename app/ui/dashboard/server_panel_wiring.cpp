/*
 * Builds the selected server's right-hand panel and keeps it in step with the selected server and
 * its list of extensions. One refresh function reads both, settles which extension panel shows,
 * sets the model and, when the pair of server and extension has changed, swaps the watched
 * description. A tab choice and a published change both end in that function. The shared `follow`
 * state joins the parts: events from the view go out under the key that the last refresh stored
 * there.
 */
#include "ui/dashboard/server_panel_wiring.h"

#include "flows/server_panel_tabs.h"
#include "providers/extension_providers.h"
#include "providers/server_providers.h"
#include "state/verbs.h"
#include "ui/dashboard/member_list_wiring.h"
#include "ui/panels/extension_panel_view.h"
#include "ui/panels/member_list.h"
#include "ui/panels/server_panel.h"
#include "ui/refresh_on.h"

#include <QPointer>

#include <memory>

namespace quenli::ui::dashboard {
namespace {

// By value, so a send outlives the panel that started it.
QCoro::Task<bool> sendTo(SendPanelEvent send, providers::PanelKey key, flows::PanelEvent event)
{
    co_return co_await send(key.serverId, key.extensionId, std::move(event));
}

/// The panel's choice and the holder of the shown description.
struct PanelFollow {
    explicit PanelFollow(core::Preferences &preferences)
        : tabs(preferences)
    {
    }
    flows::ServerPanelTabs tabs;
    std::optional<providers::PanelKey> shown;
    QPointer<QObject> watching;
};

} // namespace

panels::ServerPanel *makeServerPanel(panels::PanelDeps deps, ServerPanelDeps side, QWidget *parent)
{
    auto follow = std::make_shared<PanelFollow>(side.preferences);
    panels::ExtensionPanelActions viewActions;
    // The key is read when the event comes, so it goes to the panel shown at that moment; with no
    // panel or no sender the answer is false.
    viewActions.sendEvent = [follow, send = side.sendEvent](flows::PanelEvent event) -> QCoro::Task<bool> {
        if (!follow->shown || !send)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return sendTo(send, *follow->shown, std::move(event));
    };
    auto *view = new panels::ExtensionPanelView(deps.theme, deps.zone, deps.images, std::move(viewActions));
    // Empty at first, because the actions need it before the panel exists; it is filled below.
    auto refresh = std::make_shared<std::function<void()>>();
    panels::ServerPanelActions actions;
    actions.choose = [follow, refresh](const std::optional<QString> &extensionId) {
        follow->tabs.choose(extensionId);
        (*refresh)();
    };
    auto *panel = new panels::ServerPanel(deps.theme, deps.images, makeMemberList(deps), view, actions, parent);
    providers::ExtensionProviders &extensions = side.extensions;
    *refresh = [panel, view, follow, deps, &extensions] {
        const std::optional<QString> serverId = deps.servers.selectedServerIdProvider.read();
        // The server goes in before the extensions: the loading case below reads back what
        // setServer() has left.
        follow->tabs.setServer(serverId);
        const auto &list = extensions.serverExtensionsProvider.read();
        // Unset means not known. It stays so when the list has failed, and the model then gets an
        // empty list.
        std::optional<QList<models::ServerExtension>> panelExtensions;
        if (list.status == state::Async<QList<models::ServerExtension>>::Status::Data && list.data)
            panelExtensions = flows::panelExtensionsOf(*list.data);
        else if (list.isLoading())
            // A reload of the same server's list (an installation changed) keeps
            // the shown panel and what was typed into it; a new server starts
            // with none, as setServer() forgot the old server's list.
            panelExtensions = follow->tabs.extensions();
        follow->tabs.setExtensions(panelExtensions);
        const panels::ServerPanelModel model
            = panels::serverPanelFor(panelExtensions.value_or(QList<models::ServerExtension>()), follow->tabs.chosen());
        panel->setModel(model);

        std::optional<providers::PanelKey> key;
        if (model.shown && serverId)
            key = providers::PanelKey { *serverId, model.shown->extensionId };
        // With the same key the content and its watch stay untouched, so a refresh does not blank
        // a live panel.
        if (key == follow->shown)
            return;
        follow->shown = key;
        // The old description's holder ends with its last watcher.
        delete follow->watching.data();
        view->setContent({});
        if (!key)
            return;
        // A child of the view, so the watch ends with the view at the latest, or earlier when the
        // key changes.
        auto *watching = new QObject(view);
        follow->watching = watching;
        state::watch(
            watching, extensions.panelStateProvider(*key), [view](const std::optional<QJsonObject> &description) {
                view->setContent(panels::panelContentFor(description));
            });
    };
    refreshOn(
        panel, [refresh] { (*refresh)(); }, deps.servers.selectedServerIdProvider, extensions.serverExtensionsProvider);
    return panel;
}

} // namespace quenli::ui::dashboard
