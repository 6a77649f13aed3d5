#pragma once

#include "models/channel.h"
#include "services/notification_policy.h"
#include "ui/kit/nav_glyphs.h"

#include <QList>
#include <QString>

#include <optional>

namespace quenli::ui::panels {

/// What an entry of a channel sidebar menu does.
enum class SidebarMenuAction {
    CreateCategory,
    CreateChannel,
    ServerSettings,
    MoveUp,
    MoveDown,
    RenameCategory,
    DeleteCategory,
    NotifyAll,
    NotifyMentions,
    NotifyMuted,
    Permissions,
    RenameChannel,
    DeleteChannel,
};

/// One entry of a sidebar menu, before it becomes a menu row.
struct SidebarMenuEntry {
    enum class Kind { Header, Divider, Item };
    Kind kind = Kind::Item;
    QString label;
    std::optional<kit::NavGlyph> icon;
    std::optional<SidebarMenuAction> action;
    bool destructive = false;
    /// A mode the server's own mode overrides: shown faint, not choosable.
    bool serverOverride = false;
    /// What the server would refuse: shown faint with this reason, not choosable.
    std::optional<QString> refusal;

    bool operator==(const SidebarMenuEntry &) const = default;
};

/// The server header's menu: empty when the user may use none of it.
QList<SidebarMenuEntry> serverHeaderMenuFor(bool manageChannels, bool manageServer, bool manageRoles);
/// The menu of the list's empty space: empty without Manage Channels.
QList<SidebarMenuEntry> listAreaMenuFor(bool manageChannels);

/// A category header's menu: empty without Manage Channels. `position` is
/// the category's index among `count` categories, -1 when not listed.
QList<SidebarMenuEntry> categoryMenuFor(bool manageChannels, int position, int count);

struct ChannelMenuInputs {
    models::ChannelType type = models::ChannelType::Text;
    /// The channel's own stored mode.
    services::NotificationMode mode = services::NotificationMode::All;
    services::NotificationMode serverMode = services::NotificationMode::All;
    bool manageChannels = false;
    /// Whether there is a permission overrides dialog to open.
    bool permissionsDialog = false;
    /// Why the server would refuse the user's overrides in this channel.
    std::optional<QString> permissionsRefusal;
};

/// A channel's menu: its notification modes (a check on its own mode; all
/// overridden unless the server's mode is "all") and, with Manage Channels,
/// the management entries; "Permissions" stays in view, faint with the
/// reason, where the server would refuse the user's overrides.
QList<SidebarMenuEntry> channelMenuFor(const ChannelMenuInputs &inputs);

} // namespace quenli::ui::panels
