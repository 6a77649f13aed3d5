/*
 * Takes the middle one of a token's three dot-separated parts, decodes it as base64url JSON and
 * turns its "video" object into three publish flags, where an empty `{}` result means everything
 * is allowed.
 */
#include "providers/publish_grant.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quenli::providers {

PublishGrant publishGrantOf(const QString &token)
{
    const QList<QStringView> parts = QStringView(token).split(u'.');
    if (parts.size() != 3)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (!decoded)
        return {};
    const QJsonObject video = QJsonDocument::fromJson(*decoded).object().value(u"video").toObject();
    // A missing or non-boolean value counts as true, so just an explicit false stops here.
    if (video.value(u"canPublish").toBool(true) == false)
        return { false, false, false };
    const QJsonValue sources = video.value(u"canPublishSources");
    if (!sources.isArray())
        return {};
    // An empty array allows nothing, and ["camera"] gives false, true, false.
    const QJsonArray named = sources.toArray();
    const auto allows = [&named](const char *source) { return named.contains(QJsonValue(QLatin1String(source))); };
    return { allows("microphone"), allows("camera"), allows("screen_share") };
}

} // namespace quenli::providers
