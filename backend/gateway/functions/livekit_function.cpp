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

QCoro::Task<std::optional<QStringList>> FunctionsHandler::channelSources(db::Transaction &tx, QString channelId)
{
    // Joining needs what a voice seat needs (membership, no ban, the channel
    // in view, Connect); each source needs its permission in that channel.
    QList<db::PgParam> params { db::PgParam(channelId) };
    const db::PgResult rows = co_await tx.exec(
        QByteArrayLiteral(
            "select c.type = 'voice' and app.is_member(c.server_id) and not app.is_banned(c.server_id)"
            "    and app.channel_visible(c.id) and k.mask & app.bit('connect') <> 0,"
            "  concat_ws(',', case when k.mask & app.bit('speak') <> 0 then 'microphone' end,"
            "    case when k.mask & app.bit('camera') <> 0 then 'camera' end,"
            "    case when k.mask & app.bit('screen_share') <> 0 then 'screen_share,screen_share_audio' end)"
            " from public.channels c cross join lateral (select app.channel_mask(c.id) as mask) k"
            " where c.id = $1::uuid"),
        params);
    if (rows.rows() != 1 || rows.value(0, 0) != "t")
        co_return std::nullopt;
    co_return rows.text(0, 1).split(u',', Qt::SkipEmptyParts);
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
    std::optional<QStringList> sources;
    if (room.startsWith(u"dm-")) {
        // A call has no channel rights: both friends publish everything.
        if (co_await mayJoinCall(tx, me, room))
            sources = allLiveKitSources();
    } else if (isUuidText(room)) {
        sources = co_await channelSources(tx, room);
    }
    if (!sources) {
        co_await tx.rollback();
        co_return functionError(403, QStringLiteral("Forbidden"));
    }
    // Shown as the caller's profile says, whatever the body claimed; clients
    // show the participant's picture from the metadata: the avatar path.
    const db::PgResult profile = co_await tx.exec(
        QByteArrayLiteral("select coalesce(nullif(display_name, ''), username), coalesce(avatar_path, '')"
                          " from public.users where id = app.me()"));
    co_await tx.rollback();
    if (profile.rows() != 1)
        co_return functionError(403, QStringLiteral("Forbidden"));
    const LiveKitGrant grant { room, me, profile.text(0, 0), profile.text(0, 1), *sources };
    const QJsonObject claims = liveKitClaims(m_context.config.livekitKey, grant, m_context.clock.now(), kTokenLifetime);
    const QByteArray token = jwt::sign(claims, m_context.config.livekitSecret.toUtf8());
    co_return http::HttpResponse::json(
        200, QJsonDocument(QJsonObject { { QStringLiteral("token"), QString::fromLatin1(token) } }));
}

} // namespace quenli::gateway::functions
