/*
 * Runs a transfer from question to reload: it gathers the candidates, awaits the dialog, then
 * transfers and refreshes the server list in that order. `deps` is held by value across the waits,
 * but the providers it refers to must outlive the task.
 */
#include "ui/server_settings/transfer_wiring.h"

#include "providers/auth_providers.h"
#include "providers/server_providers.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/server_settings/transfer_ownership_dialog.h"
#include "utils/friendly_error.h"

namespace quenli::ui::server_settings {

QCoro::Task<> transferOwnership(ServerSettingsDeps deps, QPointer<QWidget> shown)
{
    auto &servers = deps.servers;
    const auto &me = deps.auth.currentUserProvider.read();
    if (!deps.layer || !me)
        co_return;
    const QString myId = me->id;
    QList<QJsonObject> candidates = servers.serverMembersProvider.read();
    // The user's own row is removed, so they cannot pick themselves.
    candidates.removeIf(
        [&myId](const QJsonObject &row) { return row.value(QLatin1String("user_id")).toString() == myId; });
    auto ask = showTransferOwnershipDialog(*deps.layer, deps.theme, std::move(candidates));
    const std::optional<QString> newOwner = co_await std::move(ask);
    if (!newOwner)
        co_return;
    try {
        // Both steps share one handler: an error in the transfer skips the refresh.
        auto transfer = servers.serverMembersProvider.get().transferOwnership(*newOwner);
        co_await std::move(transfer);
        auto reload = servers.serversProvider.get().refresh();
        co_await std::move(reload);
    } catch (...) {
        // Tested only now, as the widget may have been destroyed during the waits.
        if (shown)
            kit::showQuenliSnackBar(shown, utils::friendlyError(std::current_exception()));
    }
}

} // namespace quenli::ui::server_settings
