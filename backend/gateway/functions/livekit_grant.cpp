/*
 * Builds the claims of a media room token from a grant and checks the texts that name rooms, with
 * parseCallRoom relying on isUuidText so that an id has one accepted spelling everywhere.
 */
#include "gateway/functions/livekit_grant.h"

#include <QJsonArray>
#include <QUuid>

namespace quenli::gateway::functions {

const QStringList &allLiveKitSources()
{
    static const QStringList sources { QStringLiteral("microphone"), QStringLiteral("camera"),
        QStringLiteral("screen_share"), QStringLiteral("screen_share_audio") };
    return sources;
}

QJsonObject liveKitClaims(
    const QString &apiKey, const LiveKitGrant &grant, core::UtcTime now, std::chrono::seconds lifetime)
{
    // Token times are whole seconds, the fraction dropped: at 1700000000.9 s with a lifetime of
    // 21600 s, nbf and iat are 1700000000 and exp is 1700021600.
    const qint64 seconds = now.microseconds() / 1'000'000;
    const QJsonObject video {
        { QStringLiteral("room"), grant.room },
        { QStringLiteral("roomJoin"), true },
        { QStringLiteral("canPublish"), !grant.sources.isEmpty() },
        { QStringLiteral("canPublishSources"), QJsonArray::fromStringList(grant.sources) },
        { QStringLiteral("canSubscribe"), true },
        { QStringLiteral("canPublishData"), true },
    };
    return {
        { QStringLiteral("iss"), apiKey },
        { QStringLiteral("sub"), grant.identity },
        { QStringLiteral("jti"), grant.identity },
        { QStringLiteral("nbf"), seconds },
        { QStringLiteral("iat"), seconds },
        { QStringLiteral("exp"), seconds + lifetime.count() },
        { QStringLiteral("name"), grant.name },
        { QStringLiteral("metadata"), grant.metadata },
        { QStringLiteral("video"), video },
    };
}

bool isUuidText(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (QChar c : text) {
        // QUuid would take capitals too, but ids are compared as text, so each may have only one
        // spelling.
        if (c.isUpper())
            return false;
    }
    // Text that cannot be parsed gives a null id, so the all-zero uuid is refused along with it.
    return !QUuid::fromString(text).isNull();
}

std::optional<std::pair<QString, QString>> parseCallRoom(const QString &room)
{
    // "dm-" + 36 + "-" + 36
    if (!room.startsWith(u"dm-") || room.size() != 3 + 36 + 1 + 36 || room.at(3 + 36) != u'-')
        return std::nullopt;
    // The first id fills positions 3 to 38, the dash is at 39, and the second id runs from 40 to
    // 75.
    const QString a = room.mid(3, 36);
    const QString b = room.mid(3 + 36 + 1);
    if (!isUuidText(a) || !isUuidText(b))
        return std::nullopt;
    return std::pair { a, b };
}

} // namespace quenli::gateway::functions
