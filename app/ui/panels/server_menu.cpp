/*
 * Builds the entries of one server's menu as plain data, with no widgets. The three small makers
 * fill the fields each kind of entry uses, and serverMenuFor puts them in order: notification
 * modes first, then management, then leaving. It reads nothing but its inputs, so equal inputs
 * give equal lists.
 */
#include "ui/panels/server_menu.h"

namespace quenli::ui::panels {

namespace {

ServerMenuEntry item(QString label, kit::NavGlyph icon, ServerMenuAction action, bool destructive = false)
{
    return { ServerMenuEntry::Kind::Item, std::move(label), icon, action, destructive };
}

ServerMenuEntry header(QString label)
{
    return { ServerMenuEntry::Kind::Header, std::move(label), std::nullopt, std::nullopt, false };
}

ServerMenuEntry divider()
{
    return { ServerMenuEntry::Kind::Divider, {}, std::nullopt, std::nullopt, false };
}

} // namespace

QList<ServerMenuEntry> serverMenuFor(const ServerMenuInputs &inputs)
{
    using kit::NavGlyph;
    // For a server that is not selected only the owner manages anything.
    const bool canManageServer = inputs.owner || (inputs.selected && inputs.manageServer);
    // A permission counts only while the server is selected; manageRoles on an unselected server
    // adds nothing unless the user owns it.
    const bool canManageRoles = inputs.owner || (inputs.selected && inputs.manageRoles);
    const bool canManageInvites = inputs.owner || (inputs.selected && inputs.manageInvites);
    // The current mode's icon gives way to the check; a mode string that matches none of the three
    // leaves every icon as it is.
    auto mark = [&](const char *mode, NavGlyph otherwise) {
        return inputs.mode == QLatin1String(mode) ? NavGlyph::Check : otherwise;
    };

    QList<ServerMenuEntry> entries {
        header(QStringLiteral("Notifications")),
        item(QStringLiteral("All"), mark("all", NavGlyph::Bell), ServerMenuAction::NotifyAll),
        item(QStringLiteral("@Mentions Only"), mark("mentions", NavGlyph::At), ServerMenuAction::NotifyMentions),
        item(QStringLiteral("Muted"), mark("muted", NavGlyph::BellOff), ServerMenuAction::NotifyMuted),
    };
    // The right to manage roles alone is enough to bring up "Server Settings", though it adds no
    // entry of its own.
    if (canManageServer || canManageRoles || canManageInvites) {
        entries.append(divider());
        entries.append(header(QStringLiteral("Manage")));
        entries.append(item(QStringLiteral("Server Settings"), NavGlyph::Gear, ServerMenuAction::Settings));
        if (canManageInvites)
            entries.append(item(QStringLiteral("Invites"), NavGlyph::PersonAdd, ServerMenuAction::Invites));
        if (inputs.owner)
            entries.append(
                item(QStringLiteral("Delete Server"), NavGlyph::DeleteForever, ServerMenuAction::Delete, true));
    }
    // "Delete Server" needs an owner and "Leave Server" a non-owner, so a menu never holds both.
    if (!inputs.owner) {
        entries.append(divider());
        entries.append(item(QStringLiteral("Leave Server"), NavGlyph::Logout, ServerMenuAction::Leave, true));
    }
    return entries;
}

} // namespace quenli::ui::panels
