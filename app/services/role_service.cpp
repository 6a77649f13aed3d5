#include "services/role_service.h"

#include "models/permission.h"
#include "services/backend_names.h"
#include "services/changed_rows.h"
#include "services/json_body.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

namespace quenli::services {

namespace {

const QString kRoles = QStringLiteral("server_roles");
const QString kMemberRoles = QStringLiteral("member_roles");
const QString kOverrides = QStringLiteral("channel_permission_overrides");
const QString kBans = QStringLiteral("server_bans");
const QString kMemberId = QStringLiteral("member_id");
const QString kRoleId = QStringLiteral("role_id");

QJsonObject newRole(const QString &name, const QString &serverId, qint64 permissions)
{
    QJsonObject row = jsonPair(kServerId, serverId, QStringLiteral("name"), name);
    row.insert(QLatin1String("color"), QJsonValue(QJsonValue::Null));
    row.insert(QLatin1String("permissions"), permissions);
    return row;
}

QJsonObject roleChanges(const std::optional<QString> &name, const ColorUpdate &color, std::optional<qint64> permissions)
{
    QJsonObject values;
    if (name)
        values.insert(QLatin1String("name"), *name);
    if (color.kind == ColorUpdate::Kind::Set)
        values.insert(QLatin1String("color"), color.color);
    else if (color.kind == ColorUpdate::Kind::Clear)
        values.insert(QLatin1String("color"), QJsonValue(QJsonValue::Null));
    if (permissions)
        values.insert(QLatin1String("permissions"), *permissions);
    return values;
}

QJsonObject overrideRow(const QString &channelId, const QString &roleId, qint64 allow, qint64 deny)
{
    QJsonObject row = jsonPair(kChannelId, channelId, kRoleId, roleId);
    row.insert(QLatin1String("allow"), allow);
    row.insert(QLatin1String("deny"), deny);
    return row;
}

supabase::UpsertOptions overrideConflict()
{
    supabase::UpsertOptions options;
    options.onConflict = QStringList { kChannelId, kRoleId };
    return options;
}

QJsonObject banRow(
    const QString &serverId, const QString &userId, const QString &bannedBy, const std::optional<QString> &reason)
{
    QJsonObject row = jsonPair(kServerId, serverId, kUserId, userId);
    row.insert(QLatin1String("banned_by"), bannedBy);
    row.insert(QLatin1String("reason"), reason ? QJsonValue(*reason) : QJsonValue(QJsonValue::Null));
    return row;
}

QList<QJsonObject> objects(const QJsonArray &rows)
{
    QList<QJsonObject> list;
    list.reserve(rows.size());
    for (const QJsonValue &row : rows)
        list.append(row.toObject());
    return list;
}

} // namespace

QCoro::Task<QList<models::Role>> RoleService::fetchRoles(QString serverId)
{
    supabase::PostgrestQuery query = m_client.from(kRoles);
    query.select().eq(kServerId, serverId);
    const QJsonArray rows = co_await query.execute();
    QList<models::Role> roles;
    roles.reserve(rows.size());
    for (const QJsonValue &row : rows)
        roles.append(models::Role::fromJson(row.toObject()));
    co_return roles;
}

QCoro::Task<models::Role> RoleService::createRole(QString name, QString serverId, qint64 permissions)
{
    supabase::PostgrestQuery query = m_client.from(kRoles);
    query.insert(newRole(name, serverId, permissions)).select();
    const QJsonObject row = co_await query.single();
    co_return models::Role::fromJson(row);
}

QCoro::Task<> RoleService::updateRole(
    QString roleId, std::optional<QString> name, ColorUpdate color, std::optional<qint64> permissions)
{
    const QJsonObject values = roleChanges(name, color, permissions);
    if (values.isEmpty())
        co_return;
    supabase::PostgrestQuery query = m_client.from(kRoles);
    query.update(values).eq(kId, roleId).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

QCoro::Task<> RoleService::deleteRole(QString roleId)
{
    supabase::PostgrestQuery query = m_client.from(kRoles);
    query.remove().eq(kId, roleId).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

QCoro::Task<> RoleService::updateRoleOrder(QString serverId, QStringList order)
{
    const QJsonObject values = jsonField(QStringLiteral("role_order"), QJsonArray::fromStringList(order));
    supabase::PostgrestQuery query = m_client.from(kServers);
    query.update(values).eq(kId, serverId).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

QCoro::Task<MemberRoleMap> RoleService::fetchMemberRoles(QString serverId)
{
    supabase::PostgrestQuery query = m_client.from(kMemberRoles);
    query.select(QStringLiteral("member_id, role_id, server_members!inner(server_id)"))
        .eq(QStringLiteral("server_members.server_id"), serverId);
    const QJsonArray rows = co_await query.execute();
    MemberRoleMap map;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        map[row.value(kMemberId).toString()].append(row.value(kRoleId).toString());
    }
    co_return map;
}

QCoro::Task<> RoleService::assignRole(QString memberId, QString roleId)
{
    supabase::PostgrestQuery query = m_client.from(kMemberRoles);
    query.insert(jsonPair(kMemberId, memberId, kRoleId, roleId));
    co_await query.execute();
}

QCoro::Task<> RoleService::removeRole(QString memberId, QString roleId)
{
    supabase::PostgrestQuery query = m_client.from(kMemberRoles);
    query.remove().eq(kMemberId, memberId).eq(kRoleId, roleId);
    co_await query.execute();
}

QCoro::Task<QList<QJsonObject>> RoleService::fetchChannelOverrides(QString channelId)
{
    supabase::PostgrestQuery query = m_client.from(kOverrides);
    query.select().eq(kChannelId, channelId);
    const QJsonArray rows = co_await query.execute();
    co_return objects(rows);
}

QCoro::Task<> RoleService::setChannelOverride(QString channelId, QString roleId, qint64 allow, qint64 deny)
{
    supabase::PostgrestQuery query = m_client.from(kOverrides);
    query.upsert(overrideRow(channelId, roleId, allow, deny), overrideConflict()).select(kRoleId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

QCoro::Task<> RoleService::removeChannelOverride(QString channelId, QString roleId)
{
    supabase::PostgrestQuery query = m_client.from(kOverrides);
    query.remove().eq(kChannelId, channelId).eq(kRoleId, roleId);
    co_await query.execute();
}

QCoro::Task<QList<QJsonObject>> RoleService::fetchBans(QString serverId)
{
    supabase::PostgrestQuery query = m_client.from(kBans);
    query
        .select(QStringLiteral("*, users!server_bans_user_id_fkey(*), "
                               "banner:users!server_bans_banned_by_fkey(username, display_name)"))
        .eq(kServerId, serverId);
    const QJsonArray rows = co_await query.execute();
    co_return objects(rows);
}

QCoro::Task<> RoleService::banMember(QString serverId, QString userId, QString bannedBy, std::optional<QString> reason)
{
    supabase::PostgrestQuery insertBan = m_client.from(kBans);
    insertBan.insert(banRow(serverId, userId, bannedBy, reason));
    co_await insertBan.execute();
    // The backend may already have ended the membership with the ban.
    supabase::PostgrestQuery removeMember = m_client.from(kMembers);
    removeMember.remove().eq(kServerId, serverId).eq(kUserId, userId);
    co_await removeMember.execute();
}

QCoro::Task<> RoleService::unbanMember(QString serverId, QString userId)
{
    supabase::PostgrestQuery query = m_client.from(kBans);
    query.remove().eq(kServerId, serverId).eq(kUserId, userId);
    co_await query.execute();
}

} // namespace quenli::services
