#pragma once

#include "models/user.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::ui::panels {

/// What the own-user strip and its pop-out are computed from.
struct UserPanelInputs {
    std::optional<models::User> currentUser;
    models::UserStatus status = models::UserStatus::Online;
};

/// The own-user strip and the pop-out: names are empty when signed out.
struct UserPanelModel {
    bool signedIn = false;
    std::optional<QString> avatarPath;
    /// The avatar's letter comes from it: the shown name, or "?" when signed out.
    QString avatarName = QStringLiteral("?");
    QString displayName;
    QString username;
    /// Empty when the user has none.
    QString headline;
    models::UserStatus status = models::UserStatus::Online;
    bool operator==(const UserPanelModel &) const = default;
};

UserPanelModel userPanelFor(const UserPanelInputs &inputs);

/// One row of the status selector.
struct StatusChoice {
    models::UserStatus status;
    QString label;
    QColor color;
};

/// Online, idle, do not disturb and invisible, in this order; never offline.
const QList<StatusChoice> &statusChoices();

} // namespace quenli::ui::panels
