/*
 * Turns a snapshot of server, channel and voice state into the flat list of headers and rows the
 * sidebar shows, and turns a drag within that list back into a category change and a new channel
 * order. channelSidebarFor builds the items, channelDropFor reads such a list with the two drag
 * indexes, and mergedChannelOrder fits the resulting visible order into the full one. The
 * functions keep no state between calls, so their results depend on the arguments alone.
 */
#include "ui/panels/channel_sidebar_model.h"

namespace quenli::ui::panels {

QString SidebarItem::key() const
{
    // The prefixes keep a category and a channel with the same id apart: id "7" gives "cat-7" or
    // "ch-7".
    return isHeader ? QStringLiteral("cat-") + category.id : QStringLiteral("ch-") + channel.channel.id;
}

namespace {

ChannelRowModel rowFor(const models::Channel &channel, const ChannelSidebarInputs &inputs)
{
    using services::NotificationMode;
    ChannelRowModel row;
    row.channel = channel;
    const NotificationMode mode = services::effectiveNotificationMode(
        inputs.serverMode, inputs.channelModes.value(channel.id, NotificationMode::All));
    row.muted = mode == NotificationMode::Muted;
    row.unread = !row.muted && inputs.unread.contains(channel.id);
    row.selected = inputs.selectedChannelId == channel.id;
    if (channel.type == models::ChannelType::Voice) {
        row.joined = inputs.voiceChannelId == channel.id;
        row.participants = voiceParticipantRowsFor(channel.id, inputs.participants.value(channel.id), inputs.ownVoice);
    }
    return row;
}

SidebarItem channelItem(const models::Channel &channel, const ChannelSidebarInputs &inputs)
{
    SidebarItem item;
    item.channel = rowFor(channel, inputs);
    return item;
}

} // namespace

ChannelSidebarModel channelSidebarFor(const ChannelSidebarInputs &inputs)
{
    ChannelSidebarModel model;
    if (!inputs.serverId)
        return model;
    model.home = false;
    model.title = inputs.serverName;
    model.loading = !inputs.loaded;
    model.manageChannels = inputs.manageChannels;
    // While loading, the title and rights are already set but the item list stays empty.
    if (model.loading)
        return model;
    for (const models::Channel &channel : inputs.channels) {
        if (!channel.categoryId)
            model.items.append(channelItem(channel, inputs));
    }
    for (const models::ChannelCategory &category : inputs.categories) {
        SidebarItem header;
        header.isHeader = true;
        header.category = category;
        header.collapsed = inputs.collapsed.contains(category.id);
        model.items.append(header);
        // A collapsed category keeps its header but adds no rows, so its channels are also missing
        // from a later drop's visibleOrder; mergedChannelOrder is what preserves their places.
        if (header.collapsed)
            continue;
        for (const models::Channel &channel : inputs.channels) {
            // An empty categoryId equals no id, so the channels listed in the first loop do not
            // appear again here.
            if (channel.categoryId == category.id)
                model.items.append(channelItem(channel, inputs));
        }
    }
    return model;
}

std::optional<ChannelDrop> channelDropFor(const QList<SidebarItem> &items, int from, int to)
{
    if (from == to || from < 0 || from >= items.size() || items.at(from).isHeader)
        return std::nullopt;
    QList<SidebarItem> after = items;
    const SidebarItem moved = after.takeAt(from);
    // `to` was counted with the entry still in the list, so taking out an earlier entry shifts the
    // target down by one. With a, b, c, from 0 and to 2, the list becomes b, c, `to` becomes 1 and
    // the result is b, a, c.
    if (from < to)
        --to;
    to = std::clamp(to, 0, int(after.size()));
    after.insert(to, moved);

    std::optional<QString> target;
    for (int i = to - 1; i >= 0; --i) {
        if (after.at(i).isHeader) {
            target = after.at(i).category.id;
            break;
        }
    }
    ChannelDrop drop;
    drop.channelId = moved.channel.channel.id;
    // Assigning an empty target still sets the outer optional, which tells "moved to no category"
    // apart from "category unchanged".
    if (target != moved.channel.channel.categoryId)
        drop.moveTo = target;
    for (const SidebarItem &item : std::as_const(after)) {
        if (!item.isHeader)
            drop.visibleOrder.append(item.channel.channel.id);
    }
    return drop;
}

QStringList mergedChannelOrder(const QStringList &stored, const QStringList &held, const QStringList &visibleOrder)
{
    QStringList full;
    QSet<QString> seen;
    for (const QStringList *list : { &stored, &held }) {
        for (const QString &id : *list) {
            // Ids must be unique here: a repeated shown id would use up two entries of
            // visibleOrder below and could read past its end.
            if (!seen.contains(id)) {
                seen.insert(id);
                full.append(id);
            }
        }
    }
    const QSet<QString> shown(visibleOrder.cbegin(), visibleOrder.cend());
    qsizetype next = 0;
    for (QString &id : full) {
        // Only places held by shown channels are refilled. With a, b, c, d in full and d, a as
        // visibleOrder, the places of a and d take d and a, giving d, b, c, a.
        if (shown.contains(id))
            id = visibleOrder.at(next++);
    }
    // Shown channels the order did not know go last, in their new order.
    for (; next < visibleOrder.size(); ++next)
        full.append(visibleOrder.at(next));
    return full;
}

} // namespace quenli::ui::panels
