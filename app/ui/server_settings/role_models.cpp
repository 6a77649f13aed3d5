/*
 * Holds the widget-free logic behind the role screens: who may edit what, how roles are grouped
 * and reordered, and what an edit changes. Rank decisions are delegated to the shared rules, and
 * their outcome is turned into plain values. splitRoles feeds both rolesSectionFor, which builds
 * the list to show, and reorderedLowestFirst, which turns a drop back into a full order. The
 * functions keep no state of their own.
 */
#include "ui/server_settings/role_models.h"

#include <algorithm>

namespace quenli::ui::server_settings {

bool mayEditRole(const RoleViewer &viewer, const QStringList &roleOrder, const models::Role &role)
{
    return role.isDefault || mayManageRole(viewer, roleOrder, role.id);
}

RoleEditRights roleEditRightsFor(
    const RoleViewer &viewer, qint64 held, const QStringList &roleOrder, const models::Role &role)
{
    RoleEditRights rights;
    rights.refusal = flows::roleEditRefusal(viewer, held, roleOrder, role);
    for (const models::Permission &permission : models::Permission::values()) {
        // Only refused bits are stored, so a bit missing from the map is free to change.
        if (const auto reason = flows::roleBitRefusal(viewer, held, permission.bit()))
            rights.lockedBits.insert(permission.bit(), *reason);
    }
    return rights;
}

RoleBuckets splitRoles(const QList<models::Role> &highestFirst, const QStringList &roleOrder, const RoleViewer &viewer)
{
    RoleBuckets buckets;
    for (const models::Role &role : highestFirst) {
        // Tested before rank, so a default role lands in its own bucket even if the viewer could
        // manage it. Each bucket keeps the incoming highest-first order.
        if (role.isDefault)
            buckets.defaults.append(role);
        else if (mayManageRole(viewer, roleOrder, role.id))
            buckets.manageable.append(role);
        else
            buckets.above.append(role);
    }
    return buckets;
}

QList<models::Role> reorderedLowestFirst(const RoleBuckets &buckets, int oldIndex, int gapIndex)
{
    QList<models::Role> moved = buckets.manageable;
    // Indexes out of range skip the move, and the current order is returned.
    if (oldIndex >= 0 && oldIndex < moved.size() && gapIndex >= 0 && gapIndex <= moved.size()) {
        const models::Role role = moved.takeAt(oldIndex);
        // Taking the role out shifts later gaps down by one. With A, B, C, moving index 0 to gap 2
        // inserts A at 1 and gives B, A, C, which is C, A, B after the reversal. Moving index 2 to
        // gap 0 needs no correction.
        moved.insert(oldIndex < gapIndex ? gapIndex - 1 : gapIndex, role);
    }
    std::reverse(moved.begin(), moved.end());
    QList<models::Role> above = buckets.above;
    std::reverse(above.begin(), above.end());
    return moved + above;
}

namespace {

QList<RoleRowModel> rowsOf(const QList<models::Role> &roles)
{
    QList<RoleRowModel> rows;
    for (const models::Role &role : roles)
        rows.append({ role.id, role.name, role.displayColor(), role.isDefault });
    return rows;
}

} // namespace

RolesSectionModel rolesSectionFor(const RoleBuckets &buckets, std::optional<QString> createRefusal)
{
    RolesSectionModel model;
    model.createRefusal = std::move(createRefusal);
    model.above = rowsOf(buckets.above);
    model.manageable = rowsOf(buckets.manageable);
    model.defaults = rowsOf(buckets.defaults);
    // The line separates two lists, so it shows only when both have rows.
    model.showLine = !model.above.isEmpty() && !model.manageable.isEmpty();
    return model;
}

QStringList rolePalette()
{
    return { QStringLiteral("#5865F2"), QStringLiteral("#EB459E"), QStringLiteral("#ED4245"), QStringLiteral("#FEE75C"),
        QStringLiteral("#57F287"), QStringLiteral("#3498DB"), QStringLiteral("#E67E22"), QStringLiteral("#9B59B6"),
        QStringLiteral("#1ABC9C"), QStringLiteral("#E91E63"), QStringLiteral("#95A5A6"), QStringLiteral("#F1C40F") };
}

QList<PermissionSection> permissionSections()
{
    using models::Permission;
    return {
        { QStringLiteral("GENERAL PERMISSIONS"), Permission::general() },
        { QStringLiteral("TEXT PERMISSIONS"), Permission::text() },
        { QStringLiteral("VOICE PERMISSIONS"), Permission::voice() },
        { QStringLiteral("CHANNEL PERMISSIONS"), Permission::channel() },
    };
}

std::optional<RoleChanges> roleChangesFor(const models::Role &opened, const RoleDraft &draft)
{
    RoleChanges changes;
    // A default role's name is not edited here: neither checked nor sent.
    if (!opened.isDefault) {
        const QString name = draft.name.trimmed();
        if (name.isEmpty())
            return std::nullopt;
        // The trimmed text is compared, so adding spaces around an unchanged name is not a change.
        if (name != opened.name)
            changes.name = name;
    }
    if (draft.color != opened.color) {
        // The colour needs three states because an absent value alone could not tell "leave it"
        // from "remove it". Going from a colour to none gives Clear with an empty newColor.
        changes.color = draft.color ? RoleChanges::Color::Set : RoleChanges::Color::Clear;
        changes.newColor = draft.color.value_or(QString());
    }
    if (draft.permissions != opened.permissions)
        changes.permissions = draft.permissions;
    return changes;
}

} // namespace quenli::ui::server_settings
