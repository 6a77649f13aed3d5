/*
 * Builds the channel sidebar's menus as plain lists: for the server header, the empty list area, a
 * category and a channel. Each function takes permissions and state as arguments and leaves out
 * entries the user may not use, so an empty list means there is no menu to open. Two kinds of
 * entry stay in the list although they cannot be chosen: overridden notification modes and refused
 * permissions, which carry a flag or a reason.
 */
#include "ui/panels/sidebar_menus.h"

namespace quenli::ui::panels {

namespace {

using kit::NavGlyph;
using Action = SidebarMenuAction;

SidebarMenuEntry item(QString label, NavGlyph icon, Action action, bool destructive = false)
{
    // The last two values are serverOverride and refusal. Every item starts out choosable, and
    // channelMenuFor sets them afterwards where they apply.
    return { SidebarMenuEntry::Kind::Item, std::move(label), icon, action, destructive, false, std::nullopt };
}

SidebarMenuEntry header(QString label)
{
    return { SidebarMenuEntry::Kind::Header, std::move(label), std::nullopt, std::nullopt, false, false, std::nullopt };
}

SidebarMenuEntry divider()
{
    return { SidebarMenuEntry::Kind::Divider, {}, std::nullopt, std::nullopt, false, false, std::nullopt };
}

} // namespace

QList<SidebarMenuEntry> serverHeaderMenuFor(bool manageChannels, bool manageServer, bool manageRoles)
{
    QList<SidebarMenuEntry> entries;
    if (manageChannels) {
        entries.append(item(QStringLiteral("Create Category"), NavGlyph::NewFolder, Action::CreateCategory));
        entries.append(item(QStringLiteral("Create Channel"), NavGlyph::Plus, Action::CreateChannel));
    }
    // Either permission is enough, since role management is reached through the settings too.
    if (manageServer || manageRoles)
        entries.append(item(QStringLiteral("Server Settings"), NavGlyph::Gear, Action::ServerSettings));
    return entries;
}

QList<SidebarMenuEntry> listAreaMenuFor(bool manageChannels)
{
    if (!manageChannels)
        return {};
    return { item(QStringLiteral("Create Channel"), NavGlyph::Plus, Action::CreateChannel),
        item(QStringLiteral("Create Category"), NavGlyph::NewFolder, Action::CreateCategory) };
}

QList<SidebarMenuEntry> categoryMenuFor(bool manageChannels, int position, int count)
{
    if (!manageChannels)
        return {};
    QList<SidebarMenuEntry> entries { item(QStringLiteral("Create Channel"), NavGlyph::Plus, Action::CreateChannel) };
    // With three categories the first gets only "Move Down", the middle one both and the last only
    // "Move Up". A single category gets neither, and nor does one at -1, which still keeps its
    // other entries.
    if (position > 0)
        entries.append(item(QStringLiteral("Move Up"), NavGlyph::ArrowUp, Action::MoveUp));
    if (position >= 0 && position < count - 1)
        entries.append(item(QStringLiteral("Move Down"), NavGlyph::ArrowDown, Action::MoveDown));
    entries.append(item(QStringLiteral("Rename Category"), NavGlyph::Edit, Action::RenameCategory));
    entries.append(item(QStringLiteral("Delete Category"), NavGlyph::Trash, Action::DeleteCategory, true));
    return entries;
}

QList<SidebarMenuEntry> channelMenuFor(const ChannelMenuInputs &inputs)
{
    using services::NotificationMode;
    const bool voice = inputs.type == models::ChannelType::Voice;
    // Any server mode but "all" overrides the channel, even when both modes are the same.
    const bool overridden = inputs.serverMode != NotificationMode::All;
    // The check follows the channel's own mode and not the server's, so the stored choice stays
    // visible while it is overridden.
    auto mode = [&](QString label, NavGlyph icon, NotificationMode value, Action action) {
        SidebarMenuEntry entry = item(std::move(label), inputs.mode == value ? NavGlyph::Check : icon, action);
        entry.serverOverride = overridden;
        return entry;
    };
    QList<SidebarMenuEntry> entries { header(QStringLiteral("Notifications")),
        mode(voice ? QStringLiteral("All") : QStringLiteral("All Messages"), NavGlyph::Bell, NotificationMode::All,
            Action::NotifyAll) };
    // A voice channel has no mentions entry; if its stored mode is Mentions, no entry carries the
    // check.
    if (!voice)
        entries.append(
            mode(QStringLiteral("@Mentions Only"), NavGlyph::At, NotificationMode::Mentions, Action::NotifyMentions));
    entries.append(mode(QStringLiteral("Muted"), NavGlyph::BellOff, NotificationMode::Muted, Action::NotifyMuted));
    if (inputs.manageChannels) {
        entries.append(divider());
        entries.append(header(QStringLiteral("Manage")));
        // Without a dialog the entry is left out altogether; a refusal keeps it in the list with
        // the reason.
        if (inputs.permissionsDialog) {
            entries.append(item(QStringLiteral("Permissions"), NavGlyph::Lock, Action::Permissions));
            // This must directly follow the append, as last() has to be the "Permissions" entry.
            // An empty refusal leaves it choosable.
            entries.last().refusal = inputs.permissionsRefusal;
        }
        entries.append(item(QStringLiteral("Rename Channel"), NavGlyph::Edit, Action::RenameChannel));
        entries.append(item(QStringLiteral("Delete Channel"), NavGlyph::Trash, Action::DeleteChannel, true));
    }
    return entries;
}

} // namespace quenli::ui::panels
