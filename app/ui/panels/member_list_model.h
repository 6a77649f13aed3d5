#pragma once

#include "models/role.h"
#include "models/server.h"
#include "models/user.h"
#include "providers/permission_resolution.h"
#include "services/role_service.h"
#include "ui/kit/avatar.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quenli::providers {
class UserMap;
}

namespace quenli::ui::panels {

/// What the member list is built from: snapshots of the holders.
struct MemberListInputs {
    std::optional<models::Server> server;
    /// The member rows have loaded once.
    bool loaded = false;
    providers::MemberRows rows;
    std::shared_ptr<const providers::UserMap> users;
    /// Who is present, with their live status (the presence map).
    QHash<QString, models::User> presence;
    /// Highest rank first.
    QList<models::Role> roles;
    services::MemberRoleMap memberRoles;
};

/// One row of the member list: the "Members — n" heading, a group's
/// heading or a member.
struct MemberRow {
    enum class Kind { Heading, Section, Member };

    /// "heading", "section:<group>" or the member id.
    QString id;
    Kind kind = Kind::Member;
    /// A heading's text as shown (a group's in upper case), a member's name.
    QString text;
    /// A group's colour, a member's name colour; none: the default ink.
    std::optional<QColor> color;
    /// A member's name in weight 600: they hold a coloured role.
    bool strong = false;
    /// An offline person: name and avatar at 40% opacity.
    bool dimmed = false;
    /// A group heading with a gap of 8 above it.
    bool gapAbove = false;
    kit::AvatarModel avatar;
    bool bot = false;
    QString userId;
    /// Whether the member's user is known (cached or nested).
    bool hasUser = false;

    int height() const;
    bool operator==(const MemberRow &) const = default;
};

struct MemberListModel {
    /// The first load is not in yet: a progress indicator instead of rows.
    bool loading = false;
    QList<MemberRow> rows;
    bool operator==(const MemberListModel &) const = default;
};

/// The member list: online people under their highest non-default role
/// (highest first), then "Online" for the rest, "Bots" and "Offline"; the
/// owner first in each group, then by name in code-unit order (bots by name
/// only). Presence comes from the presence map, never the member rows.
MemberListModel memberListFor(const MemberListInputs &inputs);

/// The name a member is shown by: the display name, else the username,
/// else "Unknown".
QString memberNameOf(const std::optional<models::User> &user);

} // namespace quenli::ui::panels
