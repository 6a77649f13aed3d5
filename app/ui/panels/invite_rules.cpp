/*
 * Answers the invite dialog's questions without widgets: which lifetimes exist, how the remaining
 * time reads, who is suggested and how high their list is. The current time, the lists and the
 * sizes come in as arguments, so a result depends on nothing else but the fixed table of
 * lifetimes.
 */
#include "ui/panels/invite_rules.h"

#include <algorithm>

namespace quenli::ui::panels {

const QList<InviteExpiryOption> &inviteExpiryOptions()
{
    using std::chrono::seconds;
    static const QList<InviteExpiryOption> options {
        { QStringLiteral("1h"), QStringLiteral("1hr"), seconds(3600) },
        { QStringLiteral("6h"), QStringLiteral("6hr"), seconds(21600) },
        { QStringLiteral("1d"), QStringLiteral("1d"), seconds(86400) },
        { QStringLiteral("7d"), QStringLiteral("7d"), seconds(604800) },
        { QStringLiteral("30d"), QStringLiteral("30d"), seconds(2592000) },
    };
    return options;
}

std::chrono::seconds inviteValidity(const QString &choice)
{
    for (const InviteExpiryOption &option : inviteExpiryOptions()) {
        if (option.choice == choice)
            return option.validity;
    }
    // The same day that kDefaultInviteExpiry names; change the two together.
    return std::chrono::seconds(86400);
}

QString formatInviteExpiry(const std::optional<core::UtcTime> &expiresAt, core::UtcTime now)
{
    if (!expiresAt)
        return QStringLiteral("Never expires");
    const qint64 left = expiresAt->microseconds() - now.microseconds();
    // Exactly zero left is not expired yet and falls through to "Expiring soon".
    if (left < 0)
        return QStringLiteral("Expired");
    constexpr qint64 minute = 60LL * 1'000'000;
    // Division rounds down at each step: 59 seconds are 0 minutes and read "Expiring soon", 90
    // minutes read "1h left", and 47 hours read "1d left".
    const qint64 minutes = left / minute;
    if (minutes >= 24 * 60)
        return QStringLiteral("%1d left").arg(minutes / (24 * 60));
    if (minutes >= 60)
        return QStringLiteral("%1h left").arg(minutes / 60);
    if (minutes == 0)
        return QStringLiteral("Expiring soon");
    return QStringLiteral("%1m left").arg(minutes);
}

QStringList inviteSuggestionsFor(const QStringList &friendIds, const QSet<QString> &memberIds,
    const QStringList &chosen, const QList<models::ServerInvite> &directInvites,
    const QHash<QString, models::User> &users, const QString &query)
{
    QStringList out;
    if (query.isEmpty())
        return out;
    QSet<QString> pending;
    for (const models::ServerInvite &invite : directInvites) {
        if (invite.recipientId)
            pending.insert(*invite.recipientId);
    }
    const QString needle = query.toLower();
    for (const QString &id : friendIds) {
        // The last test drops a friend id that is listed twice.
        if (memberIds.contains(id) || chosen.contains(id) || pending.contains(id) || out.contains(id))
            continue;
        // Without a cached user there is no name to match, so the friend is passed over until the
        // lookup has filled `users`.
        const auto found = users.constFind(id);
        if (found == users.cend())
            continue;
        if (found->displayName.toLower().contains(needle) || found->username.toLower().contains(needle))
            out.append(id);
    }
    return out;
}

int suggestionListHeight(int count, int top, int windowHeight)
{
    // With the top at 300 in a window 400 high, 84 pixels remain and become the cap. At 390 the
    // result would be -6, so one row's 56 is used. That lower bound also keeps the next clamp
    // valid, which needs its minimum not above its maximum.
    const int cap = std::clamp(windowHeight - top - 16, 56, 168);
    return std::clamp(56 * count, 56, cap);
}

} // namespace quenli::ui::panels
