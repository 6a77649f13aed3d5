/*
 * Shows one banner at a time and folds further messages of the same source into a count. show()
 * tries the current banner first, then the queue, and only then shows or queues a new one;
 * dismiss() brings up the next in line.
 */
#include "providers/notification_banner_notifier.h"

namespace quenli::providers {

QString NotificationBannerData::sourceKey() const
{
    // The channel wins when both ids are set. The prefixes keep a channel and a friend with equal
    // ids apart.
    if (channelId)
        return QStringLiteral("channel-") + *channelId;
    if (friendId)
        return QStringLiteral("dm-") + *friendId;
    return id;
}

NotificationBannerData NotificationBannerData::withCount(int n) const
{
    NotificationBannerData copy = *this;
    copy.count = n;
    copy.content = QString::number(n) + QStringLiteral(" new messages");
    return copy;
}

void NotificationBannerNotifier::show(const NotificationBannerData &banner)
{
    const QString key = banner.sourceKey();
    const BannerSnapshot &current = state();
    // A second message from the same channel turns count 1 into 2 and the content into "2 new
    // messages"; the new banner's own id and title are not used.
    if (m_showing && current && current->sourceKey() == key) {
        publish(std::make_shared<const NotificationBannerData>(current->withCount(current->count + 1)));
        return;
    }
    for (NotificationBannerData &queued : m_queue) {
        if (queued.sourceKey() == key) {
            // Replaced in place, so the source keeps its turn.
            queued = queued.withCount(queued.count + 1);
            return;
        }
    }
    if (m_showing) {
        m_queue.append(banner);
        return;
    }
    m_showing = true;
    publish(std::make_shared<const NotificationBannerData>(banner));
}

void NotificationBannerNotifier::dismiss()
{
    if (!m_queue.isEmpty()) {
        // m_showing stays true, as the next banner takes over directly.
        publish(std::make_shared<const NotificationBannerData>(m_queue.takeFirst()));
        return;
    }
    m_showing = false;
    publish(nullptr);
}

} // namespace quenli::providers
