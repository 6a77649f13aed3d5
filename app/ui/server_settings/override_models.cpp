/*
 * Holds the rules for editing a channel's role overrides: which rows a channel has, what a tap
 * does, how unsaved changes are kept and who may edit what. A tap turns the effective pair into a
 * new one, which is recorded as a pending change over the saved overrides and later cleared by the
 * result of a save. The functions work on values passed in and return new ones, and the dialog's
 * model is built from the same helpers, so display and editing agree.
 */
#include "ui/server_settings/override_models.h"

#include "flows/rank_rules.h"

#include <algorithm>

namespace quenli::ui::server_settings {

using models::Permission;
using models::Permissions;
using providers::OverrideEntry;

QList<Permission> overridePermissionsFor(models::ChannelType type)
{
    if (type == models::ChannelType::Voice)
        return { Permission::ViewChannel, Permission::Connect, Permission::Speak, Permission::UseCamera,
            Permission::ScreenShare, Permission::MuteMembers, Permission::DeafenMembers };
    // Every type other than Voice gets this list.
    return { Permission::ViewChannel, Permission::SendMessages, Permission::ManageMessages, Permission::AttachFiles,
        Permission::EmbedLinks, Permission::MentionEveryone, Permission::PinMessages };
}

OverrideState overrideStateOf(const OverrideEntry &pair, Permission permission)
{
    // Allow is tested first, so it wins if a bit is set on both sides.
    if (permission.isSet(pair.allow))
        return OverrideState::Allow;
    if (permission.isSet(pair.deny))
        return OverrideState::Deny;
    return OverrideState::Inherit;
}

OverrideEntry cycledOverride(const OverrideEntry &pair, Permission permission)
{
    // The bit is cleared on both sides before one is set, so a result never has it in both. For a
    // bit worth 4, the allow and deny masks go from 0/0 to 4/0, then 0/4, then back to 0/0.
    OverrideEntry next { Permissions::remove(pair.allow, permission), Permissions::remove(pair.deny, permission) };
    switch (overrideStateOf(pair, permission)) {
    case OverrideState::Inherit:
        next.allow = Permissions::grant(next.allow, permission);
        break;
    case OverrideState::Allow:
        next.deny = Permissions::grant(next.deny, permission);
        break;
    case OverrideState::Deny:
        break;
    }
    return next;
}

OverrideEntry effectiveOverride(
    const PendingOverrides &pending, const providers::RoleOverrides &saved, const QString &roleId)
{
    for (const PendingOverride &entry : pending) {
        // Returns even when the entry has no pair, otherwise the saved override would show through
        // a pending removal.
        if (entry.roleId == roleId)
            return entry.pair.value_or(OverrideEntry {});
    }
    return saved.value(roleId);
}

PendingOverrides withChange(
    PendingOverrides pending, const providers::RoleOverrides &saved, const QString &roleId, const OverrideEntry &pair)
{
    // Stays empty when the pair is zero and nothing is saved for the role: there is nothing to
    // write or delete, so an entry made earlier is erased below.
    std::optional<PendingOverride> next;
    if (pair != OverrideEntry {})
        next = PendingOverride { roleId, pair };
    else if (saved.contains(roleId))
        next = PendingOverride { roleId, std::nullopt };
    const auto at = std::find_if(
        pending.begin(), pending.end(), [&roleId](const PendingOverride &entry) { return entry.roleId == roleId; });
    if (at == pending.end()) {
        if (next)
            pending.append(*next);
    } else if (next) {
        *at = *next;
    } else {
        pending.erase(at);
    }
    return pending;
}

bool removesOverride(const PendingOverride &entry)
{
    return !entry.pair || *entry.pair == OverrideEntry {};
}

PendingOverrides pendingAfterSave(const PendingOverrides &pending, const PendingOverrides &written)
{
    PendingOverrides left;
    for (const PendingOverride &entry : pending) {
        // Compares role and pair together. If allow 4 was written for a role and the user has
        // since changed it to deny 4, the entry differs and stays pending.
        if (!written.contains(entry))
            left.append(entry);
    }
    return left;
}

bool mayOverrideRole(const OverrideViewer &viewer, const QStringList &roleOrder, const QString &roleId)
{
    // The owner passes before any other test. For others an empty refusal means permission, and
    // the strict comparison leaves out roles level with the viewer's own highest one.
    return viewer.rank.isOwner
        || (!flows::channelOverridesRefusal(viewer.rank, viewer.channelMask)
            && rolePosition(roleOrder, roleId) < viewer.rank.highestPosition);
}

QList<models::Role> offeredOverrideRoles(
    const QList<models::Role> &roles, const QStringList &roleOrder, const OverrideViewer &viewer)
{
    QList<models::Role> sorted = roles;
    std::stable_sort(sorted.begin(), sorted.end(), [&roleOrder](const models::Role &a, const models::Role &b) {
        // When just one of the two is a default role, the other goes first; position decides the
        // rest. Default, Mod at 1 and Admin at 2 come out as Admin, Mod, default.
        if (a.isDefault != b.isDefault)
            return b.isDefault;
        return rolePosition(roleOrder, a.id) > rolePosition(roleOrder, b.id);
    });
    sorted.removeIf([&](const models::Role &role) { return !mayOverrideRole(viewer, roleOrder, role.id); });
    return sorted;
}

// Chips, load state and buttons are filled in before the early returns, so they are right even
// when no rows follow. With no matching role the body keeps its initial NoRole.
ChannelPermissionsModel channelPermissionsFor(const ChannelPermissionsInputs &inputs, models::ChannelType type,
    const std::optional<QString> &selectedRoleId, const PendingOverrides &pending, bool saving)
{
    ChannelPermissionsModel model;
    for (const models::Role &role : offeredOverrideRoles(inputs.roles, inputs.roleOrder, inputs.viewer))
        model.chips.append({ role.id, role.name, role.displayColor(), selectedRoleId == role.id });
    model.editable = inputs.load == OverridesLoad::Loaded;
    if (inputs.load == OverridesLoad::Failed)
        model.loadError = inputs.loadError;
    model.showButtons = !pending.isEmpty();
    model.saving = saving;
    // Searches all roles, not just the offered chips: a selected role the viewer may no longer
    // edit then shows NotEditable instead of looking unselected.
    const auto role = std::find_if(inputs.roles.cbegin(), inputs.roles.cend(),
        [&selectedRoleId](const models::Role &r) { return selectedRoleId == r.id; });
    if (role == inputs.roles.cend())
        return model;
    if (!mayOverrideRole(inputs.viewer, inputs.roleOrder, role->id)) {
        model.body = OverrideBody::NotEditable;
        return model;
    }
    model.body = OverrideBody::Rows;
    const OverrideEntry pair = effectiveOverride(pending, inputs.saved, role->id);
    // A row's state comes from the effective pair, pending changes included, while serverAllowed
    // reads the role's own mask and the lock depends on the viewer alone.
    for (const Permission permission : overridePermissionsFor(type))
        model.rows.append(
            { permission, permission.label(), overrideStateOf(pair, permission), permission.isSet(role->permissions),
                flows::overrideBitRefusal(inputs.viewer.rank, inputs.viewer.channelMask, permission.bit()) });
    return model;
}

} // namespace quenli::ui::server_settings
