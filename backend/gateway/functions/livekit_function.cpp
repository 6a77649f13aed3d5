// "livekit-token": a media room token, only for who may be in that room.
#include "gateway/functions/functions_handler.h"
#include "gateway/functions/livekit_grant.h"
#include "gateway/jwt.h"

#include <QJsonDocument>

namespace quenli::gateway::functions {

namespace {

// Long enough for a long call; the media server checks it only on joining.
constexpr std::chrono::seconds kTokenLifetime { 6 * 3600 };

} // namespace

QCoro::Task<bool> FunctionsHandler::mayJoinChannel(db::Transaction &tx, QString channelId)
{
    QList<db::PgParam> params { db::PgParam(channelId) };
    const db::PgResult rows = co_await tx.exec(
        QByteArrayLiteral("select c.type = 'voice' and app.is_member(c.server_id) and not app.is_banned(c.server_id)"
                          "    and app.has_channel_perm(c.id, 'connect')"
                          " from public.channels c where c.id = $1::uuid"),
        params);
    co_return rows.rows() == 1 && rows.value(0, 0) == "t";
}

QCoro::Task<bool> FunctionsHandler::mayJoinCall(db::Transaction &tx, QString me, QString room)
{
    const auto parties = parseCallRoom(room);
    if (!parties || !(parties->first < parties->second) || (me != parties->first && me != parties->second))
        co_return false;
    QList<db::PgParam> params { db::PgParam(parties->first), db::PgParam(parties->second) };
    const db::PgResult rows
        = co_await tx.exec(QByteArrayLiteral("select app.friendship_status($1::uuid, $2::uuid) = 'accepted'"), params);
    co_return rows.value(0, 0) == "t";
}

QCoro::Task<http::HttpResponse> FunctionsHandler::liveKitToken(Caller caller, QJsonObject body)
{
    if (caller.role != u"authenticated")
        co_return functionError(401, QStringLiteral("Unauthorized"));
    const QString room = body.value(u"roomName").toString();
    const QString userId = body.value(u"userId").toString();
    if (room.isEmpty() || userId.isEmpty())
        co_return functionError(400, QStringLiteral("roomName and userId are required"));

    db::Transaction tx = co_await db::Transaction::begin(m_context.pool, caller);
    const QString me = co_await profileId(tx);
    // The body names the user; only the token says who is asking.
    if (me.isEmpty() || userId != me)
        co_return functionError(403, QStringLiteral("Forbidden"));
    bool allowed = false;
    if (room.startsWith(u"dm-"))
        allowed = co_await mayJoinCall(tx, me, room);
    else if (isUuidText(room))
        allowed = co_await mayJoinChannel(tx, room);
    co_await tx.rollback();
    if (!allowed)
        co_return functionError(403, QStringLiteral("Forbidden"));

    // Clients show the participant's picture from the metadata: it is the avatar path.
    const LiveKitGrant grant { room, me, body.value(u"displayName").toString(), body.value(u"avatarPath").toString() };
    const QJsonObject claims = liveKitClaims(m_context.config.livekitKey, grant, m_context.clock.now(), kTokenLifetime);
    const QByteArray token = jwt::sign(claims, m_context.config.livekitSecret.toUtf8());
    co_return http::HttpResponse::json(
        200, QJsonDocument(QJsonObject { { QStringLiteral("token"), QString::fromLatin1(token) } }));
}

} // namespace quenli::gateway::functions
