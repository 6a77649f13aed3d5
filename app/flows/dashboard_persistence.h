#pragma once

#include <QHash>
#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace quenli::flows {

/// The main screen's local preferences.
namespace keys {
inline constexpr QLatin1String kSidebarWidth { "quenli-sidebar-width" };
inline constexpr QLatin1String kMembersWidth { "quenli-members-width" };
inline constexpr QLatin1String kMembersWidthExt { "quenli-members-width-ext" };
inline constexpr QLatin1String kShowMembers { "quenli-show-members" };
inline constexpr QLatin1String kServerChannelMap { "quenli-server-channel-map" };
inline constexpr QLatin1String kLastServer { "quenli-last-server" };
inline constexpr QLatin1String kLastChannel { "quenli-last-channel" };
inline constexpr QLatin1String kLastFriend { "quenli-last-friend" };
} // namespace keys

/// Server id to the channel last open in it, remembering the order in which
/// servers were first added (the stored list keeps that order).
class ServerChannelMap {
public:
    /// Items "server=channel"; an item that does not split into exactly two parts is skipped.
    static ServerChannelMap fromItems(const QStringList &items);
    QStringList toItems() const;

    void set(const QString &serverId, const QString &channelId);
    QString value(const QString &serverId) const { return m_channels.value(serverId); }
    bool contains(const QString &serverId) const { return m_channels.contains(serverId); }
    const QHash<QString, QString> &entries() const { return m_channels; }
    const QStringList &order() const { return m_order; }

private:
    QHash<QString, QString> m_channels;
    QStringList m_order;
};

} // namespace quenli::flows
