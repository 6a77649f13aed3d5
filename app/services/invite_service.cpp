/*
 * Creates invite codes, resolves them and turns them into memberships. Both kinds of invite start
 * from one row with a fresh code and go through the same insert; a recipient makes the invite
 * direct, its absence makes it general. The three lookups share lookupRow, which yields the raw
 * row or nothing, and each takes from it what its caller needs. Joining builds on the lookup and
 * checks expiry and membership before it asks the backend to admit the user. Expiry times are both
 * written and compared by the client's clock.
 */
#include "services/invite_service.h"

#include "core/errors.h"
#include "core/json_row.h"
#include "services/backend_names.h"
#include "services/json_body.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <limits>

namespace quenli::services {

namespace {

const QString kInvites = QStringLiteral("server_invites");
const QString kExpiresAt = QStringLiteral("expires_at");
const QString kLookup = QStringLiteral("lookup_invite");
const QString kMemberCount = QStringLiteral("get_server_member_count");
const QString kJoin = QStringLiteral("join_server");

QJsonObject inviteRow(const QString &creatorId, const QString &serverId)
{
    QJsonObject row;
    row.insert(kServerId, serverId);
    row.insert(QLatin1String("created_by"), creatorId);
    row.insert(QLatin1String("code"), generateInviteCode());
    return row;
}

// The recipient column alone tells the two kinds apart: set for direct invites, null for general
// ones. Expired rows still come back from this query; fetchOpenInvites drops them.
supabase::PostgrestQuery openInvitesOf(supabase::SupabaseClient &client, const QString &serverId, bool direct)
{
    auto query = client.from(kInvites);
    query.select().eq(kServerId, serverId);
    if (direct)
        query.notIs(kRecipientId, supabase::Is::Null);
    else
        query.is(kRecipientId, supabase::Is::Null);
    query.order(QStringLiteral("created_at"));
    return query;
}

} // namespace

QString generateInviteCode()
{
    constexpr quint32 size = kInviteCodeAlphabet.size();
    // Draws at or above the last whole multiple of the size are redrawn, so
    // every character is equally likely.
    constexpr quint32 limit = std::numeric_limits<quint32>::max() - std::numeric_limits<quint32>::max() % size;
    QRandomGenerator *random = QRandomGenerator::system();
    QString code;
    code.reserve(kInviteCodeLength);
    // The alphabet has 55 characters, so limit is 4294967270, which is 55 times 78090314, and the
    // 26 values from there up are redrawn. A draw of 57 gives index 2, the letter C. The loop
    // tests the length instead of counting turns, because a rejected draw adds nothing.
    while (code.size() < kInviteCodeLength) {
        const quint32 draw = random->generate();
        if (draw < limit)
            code += QLatin1Char(kInviteCodeAlphabet[draw % size]);
    }
    return code;
}

QCoro::Task<models::ServerInvite> InviteService::insertInvite(QJsonObject row)
{
    const QJsonObject stored = co_await m_client.from(kInvites).insert(row).select().single();
    co_return models::ServerInvite::fromJson(stored);
}

QCoro::Task<models::ServerInvite> InviteService::createInvite(
    QString creatorId, std::optional<std::chrono::seconds> validity, QString serverId)
{
    QJsonObject row = inviteRow(creatorId, serverId);
    // Without a validity the key stays out of the row altogether. A validity of 3600 seconds is
    // added to the clock's time as 3600000000 microseconds.
    if (validity) {
        const core::UtcTime expiry = m_client.clock().now().addMicroseconds(
            std::chrono::duration_cast<std::chrono::microseconds>(*validity).count());
        row.insert(kExpiresAt, expiry.toIso());
    }
    co_return co_await insertInvite(row);
}

QCoro::Task<models::ServerInvite> InviteService::createDirectInvite(
    QString creatorId, QString recipientId, QString serverId)
{
    QJsonObject row = inviteRow(creatorId, serverId);
    row.insert(kRecipientId, recipientId);
    const core::UtcTime expiry = m_client.clock().now().addMicroseconds(
        std::chrono::duration_cast<std::chrono::microseconds>(kDirectInviteValidity).count());
    row.insert(kExpiresAt, expiry.toIso());
    co_return co_await insertInvite(row);
}

QCoro::Task<std::optional<QJsonObject>> InviteService::lookupRow(QString code)
{
    const QJsonObject arguments = jsonField(QStringLiteral("p_code"), code.trimmed());
    const QJsonValue reply = co_await m_client.rpc(kLookup, arguments);
    // toArray() gives an empty array for a reply that is not an array, so such a reply, null
    // included, counts as no invite.
    const QJsonArray rows = reply.toArray();
    if (rows.isEmpty())
        co_return std::nullopt;
    // Codes are unique; two rows mean the lookup cannot be trusted.
    if (rows.size() > 1)
        throw core::PostgrestError(QStringLiteral("JSON object requested, multiple (or no) rows returned"),
            QStringLiteral("PGRST116"), {}, {}, 406);
    co_return rows.first().toObject();
}

QCoro::Task<std::optional<models::ServerInvite>> InviteService::lookupInvite(QString code)
{
    const std::optional<QJsonObject> row = co_await lookupRow(code);
    if (!row)
        co_return std::nullopt;
    co_return models::ServerInvite::fromJson(*row);
}

QCoro::Task<std::optional<QString>> InviteService::lookupServerName(QString code)
{
    const std::optional<QJsonObject> row = co_await lookupRow(code);
    const QJsonValue server = row ? row->value(QLatin1String("servers")) : QJsonValue();
    if (!server.isObject())
        co_return std::nullopt;
    co_return core::textIn(server.toObject(), u"name");
}

QCoro::Task<std::optional<InviteWithServer>> InviteService::lookupInviteWithServer(QString code)
{
    const std::optional<QJsonObject> row = co_await lookupRow(code);
    if (!row)
        co_return std::nullopt;
    const models::ServerInvite invite = models::ServerInvite::fromJson(*row);
    const QJsonValue server = row->value(QLatin1String("servers"));
    // An invite whose row brings no server object is answered as none, and the member count is not
    // asked for.
    if (!server.isObject())
        co_return std::nullopt;
    const QJsonObject arguments = jsonField(QStringLiteral("p_server_id"), invite.serverId);
    const QJsonValue count = co_await m_client.rpc(kMemberCount, arguments);

    InviteWithServer result;
    result.invite = invite;
    result.serverName = server.toObject().value(QLatin1String("name")).toString();
    const QJsonValue icon = server.toObject().value(QLatin1String("icon_url"));
    if (icon.isString())
        result.serverIconUrl = icon.toString();
    // A reply that is not a number becomes 0 members instead of failing the whole lookup.
    result.memberCount = count.isDouble() ? count.toInt() : 0;
    co_return result;
}

// The refusals run in a fixed order: unknown code, expired invite, existing membership. A member
// who uses an expired code is therefore told of the expiry. The join call comes last, so a refused
// user causes no write.
QCoro::Task<QString> InviteService::useInvite(QString code, QString userId)
{
    const std::optional<models::ServerInvite> invite = co_await lookupInvite(code);
    if (!invite)
        throw core::PlainError(kInviteNotFound);
    if (invite->isExpired(m_client.clock().now()))
        throw core::PlainError(kInviteExpired);
    const QString serverId = invite->serverId;
    const std::optional<QJsonObject> membership
        = co_await m_client.from(kMembers).select(kId).eq(kServerId, serverId).eq(kUserId, userId).maybeSingle();
    if (membership)
        throw core::PlainError(kAlreadyMember);
    // The backend admits by the code, never by the server's id alone.
    co_await m_client.rpc(kJoin, jsonField(QStringLiteral("p_code"), invite->code));
    co_return serverId;
}

QCoro::Task<QList<models::ServerInvite>> InviteService::fetchOpenInvites(QString serverId, bool direct)
{
    const auto query = openInvitesOf(m_client, serverId, direct);
    const QJsonArray rows = co_await query.execute();
    // Read once, after the reply has arrived, so every row is measured against the same moment and
    // an invite that ran out during the wait is dropped.
    const core::UtcTime now = m_client.clock().now();
    QList<models::ServerInvite> invites;
    for (const auto &row : rows) {
        models::ServerInvite invite = models::ServerInvite::fromJson(row.toObject());
        if (!invite.isExpired(now))
            invites.append(std::move(invite));
    }
    co_return invites;
}

QCoro::Task<QList<models::ServerInvite>> InviteService::fetchDirectInvites(QString serverId)
{
    co_return co_await fetchOpenInvites(serverId, true);
}

QCoro::Task<QList<models::ServerInvite>> InviteService::fetchGeneralInvites(QString serverId)
{
    co_return co_await fetchOpenInvites(serverId, false);
}

QCoro::Task<> InviteService::expireInvite(QString inviteId)
{
    QJsonObject values;
    // The row is kept and only its expiry moves to the present, which lets useInvite tell an
    // expired invite from an unknown code.
    values.insert(kExpiresAt, m_client.clock().now().toIso());
    co_await m_client.from(kInvites).update(values).eq(kId, inviteId).execute();
}

} // namespace quenli::services
