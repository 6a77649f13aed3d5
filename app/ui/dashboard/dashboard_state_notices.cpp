// New messages outside the open conversation: unread marks, the last
// activity of direct-message partners, and in-app banners while focused.

#include "ui/dashboard/dashboard_screen_state.h"

#include "core/error_zone.h"
#include "module/backend_session.h"
#include "providers/notification_banner_notifier.h"

#include <algorithm>

namespace quenli::ui::dashboard {

using services::NotificationMode;

namespace {

const QString kAttachment = QStringLiteral("Attachment");
const QString kSomeone = QStringLiteral("Someone");

std::optional<QString> textOf(const QJsonObject &row, QLatin1String column)
{
    const QJsonValue value = row.value(column);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QString shownName(const models::User &user)
{
    return user.displayName.isEmpty() ? user.username : user.displayName;
}

} // namespace

void DashboardScreenState::onChannelMessage(const QJsonObject &row)
{
    const std::optional<QString> channelId = textOf(row, QLatin1String("channel_id"));
    const std::optional<QString> authorId = textOf(row, QLatin1String("user_id"));
    const auto own = ownId();
    if (!channelId || channelId == m_backend.servers.selectedChannelIdProvider.read() || (own && authorId == own))
        return;
    m_backend.social.unreadChannelsProvider.get().markUnread(*channelId);
    // Unfocused, a toast is the desktop notifications' business.
    if (!m_isFocused)
        return;

    // A server mode other than "all" wins, and counts only for the selected server's channels.
    NotificationMode mode = NotificationMode::All;
    const QList<models::Channel> &channels = m_backend.servers.channelsProvider.read();
    const auto channel = std::find_if(
        channels.cbegin(), channels.cend(), [&](const models::Channel &c) { return c.id == *channelId; });
    if (channel != channels.cend())
        mode = m_backend.social.serverNotifSettingsProvider.read().value(channel->serverId, NotificationMode::All);
    if (mode == NotificationMode::All)
        mode = m_backend.social.channelNotifSettingsProvider.read().value(*channelId, NotificationMode::All);
    if (mode == NotificationMode::Muted)
        return;
    const QString content = textOf(row, QLatin1String("content")).value_or(kAttachment);
    if (mode == NotificationMode::Mentions) {
        const auto &user = m_backend.auth.currentUserProvider.read();
        if (!user)
            return;
        if (!content.contains(QLatin1Char('@') + user->username) && !content.contains(QLatin1String("@everyone")))
            return;
    }
    if (authorId)
        core::detach(m_deps.zone, showMessageBanner(*channelId, content, *authorId));
}

QCoro::Task<> DashboardScreenState::showMessageBanner(QString channelId, QString content, QString senderId)
{
    QPointer<DashboardScreenState> guard(this);
    const auto sender = m_backend.auth.userCacheProvider.read()->value(senderId);
    QString channelName = QStringLiteral("unknown");
    std::optional<QString> serverId;
    // The banner never fails for want of the channel's name.
    try {
        auto lookup = m_backend.servers.channelServiceProvider.get().fetchChannelLabel(channelId);
        const std::optional<QJsonObject> label = co_await lookup;
        if (label) {
            channelName = textOf(*label, QLatin1String("name")).value_or(channelName);
            serverId = textOf(*label, QLatin1String("server_id"));
        }
    } catch (...) {
        serverId.reset();
    }
    if (!guard)
        co_return;
    providers::NotificationBannerData banner;
    banner.id = QString::number(m_deps.clock.now().microseconds());
    banner.title = (sender ? shownName(*sender) : kSomeone) + QStringLiteral(" \u2022 #") + channelName;
    banner.content = content;
    banner.avatarPath = sender ? sender->avatarPath : std::nullopt;
    banner.channelId = channelId;
    banner.serverId = serverId;
    m_backend.banners.get().show(banner);
}

void DashboardScreenState::onDirectMessage(const QJsonObject &row)
{
    const std::optional<QString> senderId = textOf(row, QLatin1String("sender_id"));
    const std::optional<QString> recipientId = textOf(row, QLatin1String("recipient_id"));
    std::optional<core::UtcTime> sentAt;
    const QJsonValue createdAt = row.value(QLatin1String("created_at"));
    if (createdAt.isUndefined() || createdAt.isNull()) {
        sentAt = m_deps.clock.now();
    } else {
        core::UtcTime parsed;
        if (createdAt.isString() && core::UtcTime::tryParseIso(createdAt.toString(), &parsed))
            sentAt = parsed;
    }
    const auto own = ownId();
    auto &activity = m_backend.social.dmLastActivityProvider.get();
    if (own && senderId == own && recipientId && sentAt)
        activity.updateActivity(*recipientId, *sentAt);
    else if (own && senderId && recipientId == own && sentAt)
        activity.updateActivity(*senderId, *sentAt);

    if (!own || !senderId || senderId == own || recipientId != own
        || senderId == m_backend.social.selectedFriendIdProvider.read())
        return;
    m_backend.social.unreadDmsProvider.get().markUnread(*senderId);
    if (!m_isFocused || m_backend.social.mutedDmsProvider.read().contains(*senderId))
        return;
    showDmBanner(textOf(row, QLatin1String("content")).value_or(kAttachment), *senderId);
}

void DashboardScreenState::showDmBanner(const QString &content, const QString &senderId)
{
    const auto sender = m_backend.auth.userCacheProvider.read()->value(senderId);
    providers::NotificationBannerData banner;
    banner.id = QString::number(m_deps.clock.now().microseconds());
    banner.title = sender ? shownName(*sender) : kSomeone;
    banner.content = content;
    banner.avatarPath = sender ? sender->avatarPath : std::nullopt;
    banner.friendId = senderId;
    m_backend.banners.get().show(banner);
}

} // namespace quenli::ui::dashboard
