#include "flows/notice_router.h"

#include "core/error_zone.h"
#include "core/json_row.h"
#include "module/backend_session.h"
#include "providers/notification_banner_notifier.h"
#include "services/notification_policy.h"

#include <QPointer>

#include <algorithm>

namespace quenli::flows {

using services::NotificationMode;

namespace {

const QString kAttachment = QStringLiteral("Attachment");
const QString kSomeone = QStringLiteral("Someone");

QString shownName(const models::User &user)
{
    return user.displayName.isEmpty() ? user.username : user.displayName;
}

} // namespace

NoticeRouter::NoticeRouter(
    FlowContext context, const core::Clock &clock, std::function<bool()> isFocused, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_clock(clock)
    , m_isFocused(std::move(isFocused))
    , m_labels(new ChannelLabels(m_context.backend.servers().channelServiceProvider.get(), this))
{
}

void NoticeRouter::onChannelMessage(const QJsonObject &row)
{
    auto &backend = m_context.backend;
    const std::optional<QString> channelId = core::textIn(row, u"channel_id");
    const std::optional<QString> authorId = core::textIn(row, u"user_id");
    const auto own = m_context.ownId();
    if (!channelId || channelId == backend.servers().selectedChannelIdProvider.read() || (own && authorId == own))
        return;
    backend.social().unreadChannelsProvider.get().markUnread(*channelId);
    // Unfocused, a toast is the desktop notifications' business.
    if (!m_isFocused())
        return;

    // Modes count only for channels of the server the client holds.
    NotificationMode serverMode = NotificationMode::All;
    const QList<models::Channel> &channels = backend.servers().channelsProvider.read();
    const auto channel = std::find_if(
        channels.cbegin(), channels.cend(), [&](const models::Channel &c) { return c.id == *channelId; });
    if (channel != channels.cend())
        serverMode
            = backend.social().serverNotifSettingsProvider.read().value(channel->serverId, NotificationMode::All);
    const NotificationMode channelMode
        = backend.social().channelNotifSettingsProvider.read().value(*channelId, NotificationMode::All);
    const QString content = core::textIn(row, u"content").value_or(kAttachment);
    const auto &user = backend.auth().currentUserProvider.read();
    const std::optional<QString> ownUsername = user ? std::optional<QString>(user->username) : std::nullopt;
    if (!services::decideChannelNotice(serverMode, channelMode, content, ownUsername))
        return;
    if (authorId)
        core::detach(m_context.zone, showMessageBanner(*channelId, content, *authorId));
}

QCoro::Task<> NoticeRouter::showMessageBanner(QString channelId, QString content, QString senderId)
{
    QPointer<NoticeRouter> guard(this);
    auto &backend = m_context.backend;
    const auto sender = backend.auth().userCacheProvider.read()->value(senderId);
    // The banner never fails for want of the channel's name.
    auto lookup = m_labels->labelOf(channelId, backend.servers().channelsProvider.read());
    const std::optional<ChannelLabel> label = co_await lookup;
    if (!guard)
        co_return;
    const QString channelName = label && !label->name.isEmpty() ? label->name : QStringLiteral("unknown");
    providers::NotificationBannerData banner;
    banner.id = QString::number(m_clock.now().microseconds());
    banner.title = (sender ? shownName(*sender) : kSomeone) + QStringLiteral(" \u2022 #") + channelName;
    banner.content = content;
    banner.avatarPath = sender ? sender->avatarPath : std::nullopt;
    banner.channelId = channelId;
    banner.serverId = label ? label->serverId : std::nullopt;
    backend.banners().get().show(banner);
}

void NoticeRouter::onDirectMessage(const QJsonObject &row)
{
    auto &backend = m_context.backend;
    const std::optional<QString> senderId = core::textIn(row, u"sender_id");
    const std::optional<QString> recipientId = core::textIn(row, u"recipient_id");
    std::optional<core::UtcTime> sentAt;
    const QJsonValue createdAt = row.value(QLatin1String("created_at"));
    if (createdAt.isUndefined() || createdAt.isNull()) {
        sentAt = m_clock.now();
    } else {
        core::UtcTime parsed;
        if (createdAt.isString() && core::UtcTime::tryParseIso(createdAt.toString(), &parsed))
            sentAt = parsed;
    }
    const auto own = m_context.ownId();
    auto &activity = backend.social().dmLastActivityProvider.get();
    if (own && senderId == own && recipientId && sentAt)
        activity.updateActivity(*recipientId, *sentAt);
    else if (own && senderId && recipientId == own && sentAt)
        activity.updateActivity(*senderId, *sentAt);

    if (!own || !senderId || senderId == own || recipientId != own
        || senderId == backend.social().selectedFriendIdProvider.read())
        return;
    backend.social().unreadDmsProvider.get().markUnread(*senderId);
    if (!m_isFocused() || backend.social().mutedDmsProvider.read().contains(*senderId))
        return;
    showDmBanner(core::textIn(row, u"content").value_or(kAttachment), *senderId);
}

void NoticeRouter::showDmBanner(const QString &content, const QString &senderId)
{
    auto &backend = m_context.backend;
    const auto sender = backend.auth().userCacheProvider.read()->value(senderId);
    providers::NotificationBannerData banner;
    banner.id = QString::number(m_clock.now().microseconds());
    banner.title = sender ? shownName(*sender) : kSomeone;
    banner.content = content;
    banner.avatarPath = sender ? sender->avatarPath : std::nullopt;
    banner.friendId = senderId;
    backend.banners().get().show(banner);
}

void NoticeRouter::onIncomingCallChanged(
    const std::optional<models::Friendship> &previous, const std::optional<models::Friendship> &next)
{
    auto &backend = m_context.backend;
    auto &push = backend.push();
    if (!previous && next) {
        // Focused, the in-window card shows the call instead.
        if (m_isFocused() || !next->callCallerId)
            return;
        const auto caller = backend.auth().userCacheProvider.read()->value(*next->callCallerId);
        const QString name = caller ? shownName(*caller) : kSomeone;
        const auto own = m_context.ownId();
        core::detach(m_context.zone, push.showCallNotification(name, own ? next->friendId(*own) : QString(), next->id));
    } else if (previous && !next) {
        push.dismissCallNotification(previous->id);
    }
}

} // namespace quenli::flows
