#pragma once

#include "core/utc_time.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>

namespace quenli::gateway::functions {

/// Who joins which media room, and how they are shown there.
struct LiveKitGrant {
    QString room;
    QString identity; // the caller's users.id: clients match participants by it
    QString name;
    QString metadata; // the avatar path
    QStringList sources; // what may be published: "microphone", "camera", "screen_share", "screen_share_audio"
};

/// Every source a participant can publish.
const QStringList &allLiveKitSources();

/// Claims of a media server access token: issued by the API key, subject the
/// identity, a video grant to join and subscribe in one room and to publish
/// the grant's sources (none: no publishing at all).
QJsonObject liveKitClaims(
    const QString &apiKey, const LiveKitGrant &grant, core::UtcTime now, std::chrono::seconds lifetime);

/// The two user ids of a call room "dm-<a>-<b>", or nullopt when the name has
/// another form. Ids are lower-case uuids; the order is not checked here.
std::optional<std::pair<QString, QString>> parseCallRoom(const QString &room);

/// A lower-case canonical uuid text.
bool isUuidText(QStringView text);

} // namespace quenli::gateway::functions
