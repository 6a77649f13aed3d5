/*
 * Turns the signed-in user and the current status into the values the own-user strip and pop-out
 * show, and holds the fixed choices of the status selector.
 */
#include "ui/panels/user_panel_model.h"

#include "ui/panels/panel_deps.h"

namespace quenli::ui::panels {

UserPanelModel userPanelFor(const UserPanelInputs &inputs)
{
    UserPanelModel model;
    model.status = inputs.status;
    // The status is copied before this return, so a signed-out model still carries it beside empty
    // names and the "?" avatar.
    if (!inputs.currentUser)
        return model;
    const models::User &user = *inputs.currentUser;
    model.signedIn = true;
    model.avatarPath = user.avatarPath;
    model.displayName = shownName(user);
    model.avatarName = model.displayName.isEmpty() ? QStringLiteral("?") : model.displayName;
    model.username = user.username;
    model.headline = user.headline.value_or(QString());
    return model;
}

const QList<StatusChoice> &statusChoices()
{
    using models::UserStatus;
    // Built on the first call and then shared, so the returned reference stays valid for callers
    // that keep it.
    static const QList<StatusChoice> choices {
        { UserStatus::Online, QStringLiteral("Online"), QColor(0xFF4CAF50) },
        { UserStatus::Idle, QStringLiteral("Idle"), QColor(0xFFFF9800) },
        { UserStatus::Dnd, QStringLiteral("Do Not Disturb"), QColor(0xFFF44336) },
        { UserStatus::Invisible, QStringLiteral("Invisible"), QColor(0xFF9E9E9E) },
    };
    return choices;
}

} // namespace quenli::ui::panels
