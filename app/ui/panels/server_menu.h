#pragma once

#include "ui/kit/nav_glyphs.h"

#include <QList>
#include <QString>

#include <optional>

namespace quenli::ui::panels {

/// What an entry of a server's menu does.
enum class ServerMenuAction { NotifyAll, NotifyMentions, NotifyMuted, Settings, Invites, Delete, Leave };

/// One entry of a server's menu, before it becomes a menu row.
struct ServerMenuEntry {
    enum class Kind { Header, Divider, Item };
    Kind kind = Kind::Item;
    QString label;
    std::optional<kit::NavGlyph> icon;
    std::optional<ServerMenuAction> action;
    bool destructive = false;

    bool operator==(const ServerMenuEntry &) const = default;
};

/// What the menu of one server rests on when it opens.
struct ServerMenuInputs {
    /// The signed-in user owns the server.
    bool owner = false;
    /// The server is the selected one; the permissions answer only for it.
    bool selected = false;
    bool manageServer = false;
    bool manageRoles = false;
    bool manageInvites = false;
    /// "all", "mentions" or "muted".
    QString mode = QStringLiteral("all");
};

/// The entries: the notification modes with a check on the current one,
/// the management entries the user may use, and delete or leave.
QList<ServerMenuEntry> serverMenuFor(const ServerMenuInputs &inputs);

} // namespace quenli::ui::panels
