#pragma once

#include "models/permission.h"
#include "models/role.h"
#include "providers/selected_server_row.h"
#include "providers/servers_notifier.h"
#include "services/role_service.h"
#include "state/holder.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::providers {

/// Roles sorted by rank, highest first: unlisted roles (ranked past the end
/// of the role order) first, the default role (index 0) last.
QList<models::Role> rolesByRank(QList<models::Role> roles, const QStringList &roleOrder);

/// The selected server's roles, highest rank first. Built anew for every
/// selection; sorted when loaded and when reordered. Mutations publish after
/// the backend succeeded, except reorder, which publishes first.
class ServerRolesNotifier : public state::Notifier<QList<models::Role>> {
public:
    ServerRolesNotifier(services::RoleService &service, std::optional<QString> serverId, SelectedServerRow serverRow,
        state::Holder<ServersNotifier> &servers, core::ErrorZone &zone);

    const std::optional<QString> &serverId() const { return m_serverId; }

    /// The new role starts as the lowest non-default role (index 1 of the
    /// role order, or appended when the order holds at most one id); the
    /// server list and the roles are reloaded.
    [[nodiscard]] QCoro::Task<models::Role> create(QString name, qint64 permissions = models::Permissions::newRole);
    /// Replaces the given fields in place; publishes even when none is given.
    [[nodiscard]] QCoro::Task<> update(
        QString roleId, std::optional<QString> name, services::ColorUpdate color, std::optional<qint64> permissions);
    [[nodiscard]] QCoro::Task<> remove(QString roleId);
    /// `roles`: the non-default roles, lowest first. The default role stays
    /// at the bottom. Publishes at once; not rolled back.
    [[nodiscard]] QCoro::Task<> reorder(QList<models::Role> roles);
    /// Loads the roles again, as another client changed them.
    [[nodiscard]] QCoro::Task<> refresh();

private:
    [[nodiscard]] QCoro::Task<> load(QString serverId);
    QString requireServer() const;

    services::RoleService &m_service;
    SelectedServerRow m_serverRow;
    state::Holder<ServersNotifier> &m_servers;
    std::optional<QString> m_serverId;
};

} // namespace quenli::providers
