#pragma once

#include "services/role_service.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::providers {

/// Which roles each member of the selected server holds (member id to role
/// ids; members without roles have no entry; the default role is never
/// listed). Built anew for every selection; changes publish after the backend
/// succeeded.
class MemberRolesNotifier : public state::Notifier<services::MemberRoleMap> {
public:
    MemberRolesNotifier(services::RoleService &service, std::optional<QString> serverId, core::ErrorZone &zone);

    const std::optional<QString> &serverId() const { return m_serverId; }

    [[nodiscard]] QCoro::Task<> assignRole(QString memberId, QString roleId);
    [[nodiscard]] QCoro::Task<> removeRole(QString memberId, QString roleId);
    /// Loads the assignments again, as another client changed them.
    [[nodiscard]] QCoro::Task<> refresh();

private:
    [[nodiscard]] QCoro::Task<> load(QString serverId);

    services::RoleService &m_service;
    std::optional<QString> m_serverId;
};

} // namespace quenli::providers
