#pragma once

#include "core/utc_time.h"
#include "models/server_invite.h"
#include "models/user.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quenli::ui::panels {

/// One lifetime a general invite may be given.
struct InviteExpiryOption {
    QString choice;
    QString label;
    std::chrono::seconds validity;
};

/// "1h", "6h", "1d", "7d", "30d", in the selector's order.
const QList<InviteExpiryOption> &inviteExpiryOptions();
inline constexpr QLatin1String kDefaultInviteExpiry("1d");
/// The validity of a choice (a day for an unknown one).
std::chrono::seconds inviteValidity(const QString &choice);

/// What is left of an invite's life: "Never expires", "Expired",
/// "<d>d left", "<h>h left", "<m>m left" or "Expiring soon".
QString formatInviteExpiry(const std::optional<core::UtcTime> &expiresAt, core::UtcTime now);

/// The friends that may still be invited personally, in friendship order:
/// not members, not chosen, without a pending personal invite, cached, and
/// whose display name or user name holds `query` (ignoring case). An empty
/// query suggests nobody.
QStringList inviteSuggestionsFor(const QStringList &friendIds, const QSet<QString> &memberIds,
    const QStringList &chosen, const QList<models::ServerInvite> &directInvites,
    const QHash<QString, models::User> &users, const QString &query);

/// The floating list's height for `count` rows whose top stands at `top` in a
/// window `windowHeight` high: three rows at most, the rest scroll.
int suggestionListHeight(int count, int top, int windowHeight);

} // namespace quenli::ui::panels
