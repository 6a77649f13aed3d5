#pragma once

#include "models/channel.h"
#include "models/voice_presence_entry.h"
#include "services/notification_policy.h"
#include "services/notification_settings_service.h"
#include "ui/panels/voice_participant_rows.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::ui::panels {

/// One channel row as shown.
struct ChannelRowModel {
    models::Channel channel;
    bool selected = false;
    /// Has unread messages and is not muted.
    bool unread = false;
    /// Muted by its own mode or by its server's.
    bool muted = false;
    /// The voice room the user is in.
    bool joined = false;
    /// Under a voice channel: who is connected.
    QList<VoiceParticipantRow> participants;

    bool operator==(const ChannelRowModel &) const = default;
};

/// An entry of the sidebar's flat list: a category's header or a channel.
struct SidebarItem {
    bool isHeader = false;
    /// Set for a header.
    models::ChannelCategory category;
    bool collapsed = false;
    /// Set for a channel entry.
    ChannelRowModel channel;

    /// "cat-" and the category id, or "ch-" and the channel id: the entry's
    /// identity across rebuilds.
    QString key() const;
    bool operator==(const SidebarItem &) const = default;
};

struct ChannelSidebarInputs {
    /// The selected server, or none: the home sidebar stands instead.
    std::optional<QString> serverId;
    QString serverName;
    /// The channels holder finished its first load.
    bool loaded = false;
    /// The channels the user may view, in the server's order.
    QList<models::Channel> channels;
    /// In the server's category order.
    QList<models::ChannelCategory> categories;
    QSet<QString> collapsed;
    QSet<QString> unread;
    /// The user's own modes by channel id; none means "all".
    services::NotificationModes channelModes;
    services::NotificationMode serverMode = services::NotificationMode::All;
    std::optional<QString> selectedChannelId;
    std::optional<QString> voiceChannelId;
    /// Voice participants by channel id.
    QHash<QString, QList<models::VoicePresenceEntry>> participants;
    OwnVoiceState ownVoice;
    bool manageChannels = false;
};

struct ChannelSidebarModel {
    bool home = true;
    /// The server's name, or "Home".
    QString title = QStringLiteral("Home");
    bool loading = false;
    /// Drags, the "+" of headers and the management entries.
    bool manageChannels = false;
    QList<SidebarItem> items;

    bool operator==(const ChannelSidebarModel &) const = default;
};

/// Channels without a category first, then each category's header followed
/// by its channels unless collapsed. A channel of an unknown category is
/// shown nowhere.
ChannelSidebarModel channelSidebarFor(const ChannelSidebarInputs &inputs);

/// What dropping a channel entry does.
struct ChannelDrop {
    QString channelId;
    /// Set when the channel changes category; the inner none is no category.
    std::optional<std::optional<QString>> moveTo;
    /// The channel ids of the flat list after the drop, in order.
    QStringList visibleOrder;

    bool operator==(const ChannelDrop &) const = default;
};

/// The entry at `from` dropped at `to` (counted before its removal, as the
/// list reports it): none for a header or a drop where it was. The nearest
/// header above the new place gives the category; none above gives none.
std::optional<ChannelDrop> channelDropFor(const QList<SidebarItem> &items, int from, int to);

/// The full channel order after a drop: `visibleOrder` fills, in order, the
/// places its channels held in `stored` (extended by `held` channels it
/// lacks), so channels not shown keep theirs.
QStringList mergedChannelOrder(const QStringList &stored, const QStringList &held, const QStringList &visibleOrder);

} // namespace quenli::ui::panels
