/*
 * Turns raw member rows, roles and the viewer's rights into the finished values the members
 * section draws. The viewer's rank is worked out once, then every member is measured against it to
 * decide the actions on that row. No state is kept here, so the caller passes a full set of inputs
 * each time.
 */
#include "ui/server_settings/members_models.h"

#include "ui/server_settings/user_row_names.h"

#include <QJsonObject>

#include <algorithm>

namespace quenli::ui::server_settings {

MembersSectionModel membersSectionFor(const MembersSectionInputs &inputs)
{
    MembersSectionModel model;
    model.count = QStringLiteral("%1 members").arg(inputs.rows.size());
    const providers::ServerOverrides noOverrides;
    const providers::PermissionInputs ranks { inputs.server, inputs.roles, inputs.memberRoles, inputs.rows,
        noOverrides };
    const std::optional<QString> ownerId
        = inputs.server ? std::optional<QString>(inputs.server->ownerId) : std::nullopt;
    flows::RoleViewer viewer;
    if (inputs.myId) {
        // Both sides are optionals: with no server ownerId is empty and can't equal the set myId,
        // so the viewer doesn't count as owner.
        viewer.isOwner = ownerId == inputs.myId;
        viewer.highestPosition = providers::highestRolePosition(ranks, *inputs.myId);
    }
    for (const QJsonObject &member : inputs.rows) {
        MemberSettingsRow row;
        row.id = member.value(QStringLiteral("id")).toString();
        row.userId = member.value(QStringLiteral("user_id")).toString();
        const QJsonObject user = member.value(QStringLiteral("users")).toObject();
        row.name = shownNameOf(user, QStringLiteral("Unknown"));
        const QJsonValue avatar = user.value(QStringLiteral("avatar_path"));
        if (avatar.isString() && !avatar.toString().isEmpty())
            row.avatarPath = avatar.toString();
        row.isOwner = ownerId && *ownerId == row.userId;
        // The role map goes by member id, while ownership and rank below go by user id.
        const QStringList held = inputs.memberRoles.value(row.id);
        for (const models::Role &role : inputs.roles) {
            if (!held.contains(role.id))
                continue;
            row.roles.append({ role.id, role.name, role.displayColor() });
            // Roles come highest first, so the first colour found wins: an uncoloured Admin above
            // a green Mod gives a green name.
            if (!row.nameColor)
                row.nameColor = role.displayColor();
        }
        const flows::MemberTarget target { inputs.myId == row.userId, row.isOwner,
            providers::highestRolePosition(ranks, row.userId) };
        row.actions = flows::memberActionsFor(viewer, inputs.rights, target);
        model.rows.append(row);
    }
    // Stable, so only the owner moves: A, B, owner, C becomes owner, A, B, C.
    std::stable_partition(
        model.rows.begin(), model.rows.end(), [](const MemberSettingsRow &row) { return row.isOwner; });
    return model;
}

} // namespace quenli::ui::server_settings
