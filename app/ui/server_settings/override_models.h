#pragma once

#include "models/channel.h"
#include "models/permission.h"
#include "models/role.h"
#include "providers/permission_resolution.h"
#include "ui/server_settings/role_models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::ui::server_settings {

/// What one permission row of a role says in a channel.
enum class OverrideState { Inherit, Allow, Deny };

/// The permissions a channel of `type` has override rows for, in their order.
QList<models::Permission> overridePermissionsFor(models::ChannelType type);

/// Allow when the bit is in "allow", else Deny when it is in "deny".
OverrideState overrideStateOf(const providers::OverrideEntry &pair, models::Permission permission);
/// The pair after a tap: Inherit → Allow → Deny → Inherit; other bits stay.
providers::OverrideEntry cycledOverride(const providers::OverrideEntry &pair, models::Permission permission);

/// A change waiting for "Save": the pair to write, or none to remove the
/// role's override.
struct PendingOverride {
    QString roleId;
    std::optional<providers::OverrideEntry> pair;
    bool operator==(const PendingOverride &) const = default;
};
/// In the order roles were first changed.
using PendingOverrides = QList<PendingOverride>;

/// The pair shown for a role: its pending one (zero for a pending removal),
/// else its saved one, else zero.
providers::OverrideEntry effectiveOverride(
    const PendingOverrides &pending, const providers::RoleOverrides &saved, const QString &roleId);
/// Records that the role's pair became `pair`. A zero pair becomes a removal
/// when the role has a saved override and drops the entry otherwise; a
/// replaced entry keeps its place.
PendingOverrides withChange(PendingOverrides pending, const providers::RoleOverrides &saved, const QString &roleId,
    const providers::OverrideEntry &pair);
/// Whether saving the entry deletes the role's row (a removal or a zero pair).
bool removesOverride(const PendingOverride &entry);
/// What stays pending after `written` was saved: the entries changed
/// meanwhile, which still hold a value other than the one written.
PendingOverrides pendingAfterSave(const PendingOverrides &pending, const PendingOverrides &written);

/// Who edits the overrides.
struct OverrideViewer {
    RoleViewer rank;
    /// The viewer's mask in this channel.
    qint64 channelMask = 0;
    bool operator==(const OverrideViewer &) const = default;
};

/// The owner edits every role's overrides; a member who may edit the
/// channel's overrides (the flows' rule) those of roles strictly below their
/// highest position.
bool mayOverrideRole(const OverrideViewer &viewer, const QStringList &roleOrder, const QString &roleId);
/// The roles offered as chips: non-default roles before default ones, each
/// highest first, kept when they may be edited.
QList<models::Role> offeredOverrideRoles(
    const QList<models::Role> &roles, const QStringList &roleOrder, const OverrideViewer &viewer);

/// How far the channel's stored overrides are known.
enum class OverridesLoad { Loading, Loaded, Failed };

/// Everything the dialog shows that comes from outside it.
struct ChannelPermissionsInputs {
    QList<models::Role> roles;
    QStringList roleOrder;
    OverrideViewer viewer;
    providers::RoleOverrides saved;
    OverridesLoad load = OverridesLoad::Loading;
    /// The friendly text of a failed load.
    QString loadError;
    bool operator==(const ChannelPermissionsInputs &) const = default;
};

/// What the dialog's body shows.
enum class OverrideBody { Rows, NotEditable, NoRole };

struct OverrideRowModel {
    models::Permission permission = models::Permission::ViewChannel;
    QString label;
    OverrideState state = OverrideState::Inherit;
    /// The selected role's own mask has the permission.
    bool serverAllowed = false;
    /// Why the viewer may not change this row; none when they may.
    std::optional<QString> locked;
    bool operator==(const OverrideRowModel &) const = default;
};

struct RoleChipModel {
    QString id;
    QString name;
    std::optional<QColor> color;
    bool selected = false;
    bool operator==(const RoleChipModel &) const = default;
};

struct ChannelPermissionsModel {
    QList<RoleChipModel> chips;
    OverrideBody body = OverrideBody::NoRole;
    QList<OverrideRowModel> rows;
    /// Rows and "Save" take no input until the stored overrides are in.
    bool editable = false;
    QString loadError;
    bool showButtons = false;
    bool saving = false;
    bool operator==(const ChannelPermissionsModel &) const = default;
};

ChannelPermissionsModel channelPermissionsFor(const ChannelPermissionsInputs &inputs, models::ChannelType type,
    const std::optional<QString> &selectedRoleId, const PendingOverrides &pending, bool saving);

} // namespace quenli::ui::server_settings
