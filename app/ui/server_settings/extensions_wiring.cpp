/*
 * Binds the extensions section and the install dialog to the providers and the backend calls.
 * Switching, uninstalling and installing run as detached coroutines that hold their own share of
 * the dependencies, and afterwards they invalidate both installation lists. The section is redrawn
 * from the refreshed provider, not by the action itself. A failed switch or uninstall is reported
 * and skips the reload, while the install dialog shows its own failures. A guarded pointer to the
 * section travels with these coroutines, because it may be destroyed while one of them waits.
 */
#include "ui/server_settings/extensions_wiring.h"

#include "core/error_zone.h"
#include "providers/extension_providers.h"
#include "providers/server_providers.h"
#include "ui/kit/confirm_dialog.h"
#include "ui/kit/delay_timer.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/refresh_on.h"
#include "ui/server_settings/extension_detail_dialog.h"
#include "ui/server_settings/extensions_section.h"
#include "ui/server_settings/install_extension_dialog.h"

#include <QSet>

namespace quenli::ui::server_settings {

namespace {

using DepsPtr = std::shared_ptr<const ServerSettingsDeps>;

/// Both lists reload: this section and the server panel's rail follow at once.
void reloadInstallations(const ServerSettingsDeps &deps)
{
    auto &extensions = deps.extensions;
    extensions.allServerExtensionsProvider.invalidate();
    extensions.serverExtensionsProvider.invalidate();
}

// Searches what the provider holds now and returns a copy, which stays valid when the list
// reloads. Empty while no data is loaded or when the id is gone, and the callers then do nothing.
std::optional<models::ServerExtension> installation(const ServerSettingsDeps &deps, const QString &id)
{
    const auto &value = deps.extensions.allServerExtensionsProvider.read();
    if (value.data) {
        for (const models::ServerExtension &extension : *value.data) {
            if (extension.id == id)
                return extension;
        }
    }
    return std::nullopt;
}

// Takes its parameters by value because it outlives the signal that started it. On failure it
// returns before the reload, so the section keeps showing the record it has.
QCoro::Task<> setEnabled(DepsPtr deps, QPointer<QWidget> shown, QString installationId, bool enabled)
{
    try {
        co_await deps->extensionCalls.setEnabled(installationId, enabled);
    } catch (...) {
        kit::reportFailure(shown, std::current_exception());
        co_return;
    }
    reloadInstallations(*deps);
}

// Works on a copy of the record, so the name in the question and the id in the call agree even if
// the list reloads while the question is open.
QCoro::Task<> uninstall(DepsPtr deps, QPointer<QWidget> shown, models::ServerExtension extension)
{
    if (!deps->layer)
        co_return;
    const QString body = QStringLiteral("This will remove the extension from the server. Any bot users, slash "
                                        "commands, and panel states associated with it will also be deleted.");
    auto ask = kit::showConfirmDialog(*deps->layer, deps->theme,
        { QStringLiteral("uninstallExtension"), QStringLiteral("Uninstall ") + extension.name + u'?', body,
            QStringLiteral("Uninstall"), kit::DialogButton::Style::Danger, kit::TextRole::Body,
            kit::TextColor::Muted });
    // Going on needs both a yes and a section that still exists. If the section went away
    // meanwhile, nothing is uninstalled.
    if (!co_await std::move(ask) || !shown)
        co_return;
    // The row alone: its bot, commands and panel states are the backend's to remove.
    try {
        co_await deps->extensionCalls.uninstall(extension.id);
    } catch (...) {
        kit::reportFailure(shown, std::current_exception());
        co_return;
    }
    reloadInstallations(*deps);
}

QCoro::Task<> installFlow(DepsPtr deps, QPointer<QWidget> shown)
{
    // The server is read once, here: selecting another one later does not change where this dialog
    // installs.
    const auto server = deps->servers.selectedServerProvider.read();
    if (!server)
        co_return;
    const QPointer<kit::Modal> modal = showInstallExtension(*deps, server->id);
    if (!modal)
        co_return;
    // However it closes, the lists may have changed.
    co_await modal->result();
    if (shown)
        reloadInstallations(*deps);
}

} // namespace

QWidget *makeExtensionsSection(const ServerSettingsDeps &given)
{
    const DepsPtr deps = std::make_shared<const ServerSettingsDeps>(given);
    // Created without actions, because the closures below need a guarded pointer to a section that
    // already exists.
    auto *section = new ExtensionsSection(deps->theme, deps->pictures, {});
    const QPointer<QWidget> shown(section);
    // The closures keep a reference to the zone, so it must outlive the section.
    core::ErrorZone &zone = deps->zone;
    ExtensionsSectionActions actions;
    actions.install = [deps, shown, &zone] { core::detach(zone, installFlow(deps, shown)); };
    actions.setEnabled = [deps, shown, &zone](const QString &id, bool enabled) {
        core::detach(zone, setEnabled(deps, shown, id, enabled));
    };
    actions.uninstall = [deps, shown, &zone](const QString &id) {
        if (const auto extension = installation(*deps, id))
            core::detach(zone, uninstall(deps, shown, *extension));
    };
    actions.showDetail = [deps](const QString &id) {
        const auto extension = installation(*deps, id);
        if (extension && deps->layer)
            showExtensionDetail(*deps->layer, deps->theme, deps->pictures, extensionDetailFor(*extension));
    };
    section->setActions(std::move(actions));
    auto &servers = deps->servers;
    auto &installations = deps->extensions.allServerExtensionsProvider;
    // Two sources feed the model: whether a server is selected, and the installations. A change in
    // either builds it again.
    refreshOn(
        section,
        [section, &servers, &installations] {
            section->setModel(
                extensionsSectionFor(servers.selectedServerProvider.read().has_value(), installations.read()));
        },
        servers.selectedServerProvider, installations);
    return section;
}

kit::Modal *showInstallExtension(
    const ServerSettingsDeps &given, const QString &serverId, std::unique_ptr<kit::DelayTimer> searchDelay)
{
    kit::OverlayLayer *layer = given.layer;
    if (!layer)
        return nullptr;
    const DepsPtr deps = std::make_shared<const ServerSettingsDeps>(given);
    InstallDialogActions actions;
    // Each opening reads the marketplace anew (extensions come and go);
    // within one, a query asked again shows what it brought.
    auto asked = std::make_shared<QSet<QString>>();
    actions.watchResults
        = [deps, asked](QObject *watcher, const QString &query, std::function<void(const BrowseListModel &)> show) {
              auto &family = deps->extensions.extensionMarketplaceProvider;
              // Must be tested before family(query), which may create the entry. Example: a query
              // kept from an earlier opening is in the family but not in `asked`, so it is
              // invalidated once; going to another query and back finds it in `asked` and shows
              // the kept result.
              const bool earlier = family.contains(query) && !asked->contains(query);
              asked->insert(query);
              auto &results = family(query);
              if (earlier)
                  results.invalidate();
              refreshOn(
                  watcher, [&results, show = std::move(show)] { show(browseListFor(results.read())); }, results);
          };
    actions.lookUp = deps->extensionCalls.lookUp;
    // The server id is copied into the closure, so the dialog itself only ever deals with
    // extension ids.
    actions.install = [deps, serverId](QString extensionId) {
        return deps->extensionCalls.install(serverId, std::move(extensionId));
    };
    auto *dialog = new InstallExtensionDialog(
        deps->theme, deps->zone, deps->pictures, std::move(actions), std::move(searchDelay));
    kit::ModalOptions options;
    options.name = QStringLiteral("installExtension");
    // The guard lets the modal ask for a place after the dialog is gone; it then gets an empty
    // rectangle.
    options.place = [guard = QPointer<InstallExtensionDialog>(dialog)](
                        QSize page) { return guard ? guard->boxOn(page) : QRect(); };
    return layer->open(dialog, std::move(options));
}

} // namespace quenli::ui::server_settings
