#pragma once

#include "state/notifier.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quenli::providers {

/// One in-app banner: a message announced while the window has the focus.
struct NotificationBannerData {
    QString id;
    QString title;
    QString content;
    std::optional<QString> avatarPath;
    std::optional<QString> channelId;
    std::optional<QString> friendId;
    std::optional<QString> serverId;
    int count = 1;

    /// Banners of one source fold into one: "channel-" + channel id, else
    /// "dm-" + friend id, else the banner's own id.
    QString sourceKey() const;
    /// The same banner counting `n` messages: content "<n> new messages".
    NotificationBannerData withCount(int n) const;

    bool operator==(const NotificationBannerData &) const = default;
};

using BannerSnapshot = std::shared_ptr<const NotificationBannerData>;

/// The banner queue: watchers see the current banner (or null). One is shown
/// at a time; later ones wait in arrival order, folded by source.
class NotificationBannerNotifier final : public state::Notifier<BannerSnapshot> {
public:
    NotificationBannerNotifier() = default;

    void show(const NotificationBannerData &banner);
    /// The current banner is finished: the next queued one, or none, follows.
    void dismiss();

    const QList<NotificationBannerData> &queue() const { return m_queue; }

private:
    QList<NotificationBannerData> m_queue;
    bool m_showing = false;
};

} // namespace quenli::providers
