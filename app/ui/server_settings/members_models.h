#pragma once

#include "flows/rank_rules.h"
#include "models/role.h"
#include "models/server.h"
#include "providers/permission_resolution.h"
#include "services/role_service.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::ui::server_settings {

/// One role on a member's row: a dot and the name in the role's colour.
struct RoleBadgeModel {
    QString id;
    QString name;
    std::optional<QColor> color;
    bool operator==(const RoleBadgeModel &) const = default;
};

/// One row of the members section.
struct MemberSettingsRow {
    /// The member id.
    QString id;
    QString userId;
    /// "display_name", else "username", else "Unknown".
    QString name;
    std::optional<QString> avatarPath;
    bool isOwner = false;
    /// The colour of the member's highest coloured role; none: the default ink.
    std::optional<QColor> nameColor;
    /// Highest first.
    QList<RoleBadgeModel> roles;
    flows::MemberActions actions;
    bool operator==(const MemberSettingsRow &) const = default;
};

struct MembersSectionModel {
    /// "<n> members", the plural for one too.
    QString count;
    /// The owner first, the others as the rows came.
    QList<MemberSettingsRow> rows;
    bool operator==(const MembersSectionModel &) const = default;
};

struct MembersSectionInputs {
    std::optional<models::Server> server;
    providers::MemberRows rows;
    /// Highest first.
    QList<models::Role> roles;
    services::MemberRoleMap memberRoles;
    std::optional<QString> myId;
    flows::ModerationRights rights;
};

MembersSectionModel membersSectionFor(const MembersSectionInputs &inputs);

} // namespace quenli::ui::server_settings
