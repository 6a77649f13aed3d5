#pragma once

#include "models/user.h"
#include "ui/dashboard/server_actions.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>

namespace quenli::ui::dashboard {

/// Status by id of the users in the presence map.
QHash<QString, models::UserStatus> presenceStatuses(const panels::PanelDeps &deps);

/// Opens the conversation with `friendId`: the channel is cleared, then the friend chosen.
void openConversationWith(const panels::PanelDeps &deps, const QString &friendId);

/// "Remove <name> from your friends?"; only a confirmation removes the friendship.
[[nodiscard]] QCoro::Task<> confirmRemoveFriend(ServerActionDeps deps, QString friendshipId, QString displayName);

/// The add-friend dialog, then the request to the user it names; the
/// outcome shows in a snack bar while `page` is shown.
[[nodiscard]] QCoro::Task<> addFriend(ServerActionDeps deps, QPointer<QWidget> page);

} // namespace quenli::ui::dashboard
