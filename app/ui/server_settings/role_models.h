#pragma once

#include "flows/rank_rules.h"
#include "models/permission.h"
#include "models/role.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::ui::server_settings {

// The rank rules are the members' too: one set for every screen.
using flows::mayManageRole;
using flows::rolePosition;
using flows::RoleViewer;

/// The role editor's rule: the role may be managed, or it is a default role.
bool mayEditRole(const RoleViewer &viewer, const QStringList &roleOrder, const models::Role &role);

/// What the viewer may change in the role editor, and why not.
struct RoleEditRights {
    /// None: the role may be edited.
    std::optional<QString> refusal;
    /// The bits the viewer may not turn on or off, with the reason.
    QMap<int, QString> lockedBits;
    bool operator==(const RoleEditRights &) const = default;
};

/// The server's rules for the role editor: the role as a whole (rank,
/// Manage Roles), then each bit the viewer lacks. `held` is the viewer's
/// server-level mask.
RoleEditRights roleEditRightsFor(
    const RoleViewer &viewer, qint64 held, const QStringList &roleOrder, const models::Role &role);

/// A server's roles (highest first) split by what the viewer may do.
struct RoleBuckets {
    QList<models::Role> above;
    QList<models::Role> manageable;
    QList<models::Role> defaults;
    bool operator==(const RoleBuckets &) const = default;
};

RoleBuckets splitRoles(const QList<models::Role> &highestFirst, const QStringList &roleOrder, const RoleViewer &viewer);

/// The non-default roles, lowest first, after the manageable role at
/// `oldIndex` was dropped at the gap `gapIndex` (0 to the list's length, both
/// counted before the move): the reordered manageable roles, then the
/// roles above where they were.
QList<models::Role> reorderedLowestFirst(const RoleBuckets &buckets, int oldIndex, int gapIndex);

/// One row of the roles section.
struct RoleRowModel {
    QString id;
    QString name;
    std::optional<QColor> color;
    bool isDefault = false;
    bool operator==(const RoleRowModel &) const = default;
};

struct RolesSectionModel {
    /// Read-only: no tap, handle or delete.
    QList<RoleRowModel> above;
    /// "You can manage roles below this line", between the two lists.
    bool showLine = false;
    /// Handle, tap and delete; in drag order.
    QList<RoleRowModel> manageable;
    /// Last, tappable, tagged "DEFAULT".
    QList<RoleRowModel> defaults;
    /// Why "Create Role" is disabled; none while it may be used.
    std::optional<QString> createRefusal;
    bool operator==(const RolesSectionModel &) const = default;
};

RolesSectionModel rolesSectionFor(const RoleBuckets &buckets, std::optional<QString> createRefusal = std::nullopt);

// -- The role editor --------------------------------------------------------

/// The colour circles, in order; the no-colour circle follows them.
QStringList rolePalette();

struct PermissionSection {
    QString header;
    QList<models::Permission> permissions;
};

/// "GENERAL PERMISSIONS", "TEXT PERMISSIONS", "VOICE PERMISSIONS" and
/// "CHANNEL PERMISSIONS", each with its category's permissions in bit order.
QList<PermissionSection> permissionSections();

/// What the editor holds while the user edits.
struct RoleDraft {
    QString name;
    qint64 permissions = 0;
    std::optional<QString> color;
};

/// The fields of a role update; absent ones are not sent.
struct RoleChanges {
    enum class Color { Keep, Set, Clear };
    std::optional<QString> name;
    Color color = Color::Keep;
    QString newColor;
    std::optional<qint64> permissions;

    bool isEmpty() const { return !name && color == Color::Keep && !permissions; }
    bool operator==(const RoleChanges &) const = default;
};

/// Each field compared exactly with the role as opened; none when the
/// trimmed name is empty (nothing may be saved then). A default role's name
/// is not part of it.
std::optional<RoleChanges> roleChangesFor(const models::Role &opened, const RoleDraft &draft);

} // namespace quenli::ui::server_settings
