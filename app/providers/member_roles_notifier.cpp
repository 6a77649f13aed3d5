/*
 * Keeps a map from member id to role ids for one server. load() fetches the full map, while
 * assignRole() and removeRole() wait for the service and then edit a copy of the current map
 * instead of fetching again.
 */
#include "providers/member_roles_notifier.h"

#include "core/error_zone.h"

namespace quenli::providers {

MemberRolesNotifier::MemberRolesNotifier(
    services::RoleService &service, std::optional<QString> serverId, core::ErrorZone &zone)
    : m_service(service)
    , m_serverId(std::move(serverId))
{
    if (m_serverId)
        core::detach(zone, load(*m_serverId));
}

QCoro::Task<> MemberRolesNotifier::load(QString serverId)
{
    auto alive = this->alive();
    services::MemberRoleMap map = co_await m_service.fetchMemberRoles(serverId);
    if (alive)
        publish(std::move(map));
}

QCoro::Task<> MemberRolesNotifier::refresh()
{
    if (m_serverId)
        co_await load(*m_serverId);
}

QCoro::Task<> MemberRolesNotifier::assignRole(QString memberId, QString roleId)
{
    auto alive = this->alive();
    co_await m_service.assignRole(memberId, roleId);
    if (!alive)
        co_return;
    // Copied after the wait, so that changes published in the meantime are kept.
    services::MemberRoleMap next = state();
    // Creates an empty list for a member without an entry. The check below keeps the role single
    // if a reload has already brought it.
    QStringList &held = next[memberId];
    if (!held.contains(roleId))
        held.append(roleId);
    publish(std::move(next));
}

QCoro::Task<> MemberRolesNotifier::removeRole(QString memberId, QString roleId)
{
    auto alive = this->alive();
    co_await m_service.removeRole(memberId, roleId);
    if (!alive)
        co_return;
    services::MemberRoleMap next = state();
    // Looked up with find(), as operator[] would add an entry for a member who has none.
    const auto found = next.find(memberId);
    if (found != next.end())
        found->removeAll(roleId);
    publish(std::move(next));
}

} // namespace quenli::providers
