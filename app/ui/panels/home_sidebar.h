#pragma once

#include "core/utc_time.h"
#include "ui/kit/list_row.h"
#include "ui/panels/friend_entry.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class RowButton;
class RowListView;
} // namespace quenli::ui::kit

namespace quenli::ui::panels {

struct HomeSidebarInputs {
    /// The accepted friends, most recent conversation first.
    QList<FriendEntry> conversations;
    QSet<QString> unread;
    QSet<QString> online;
    std::optional<QString> selectedFriendId;
};

struct HomeSidebarModel {
    /// No conversation selected: the friends entry is.
    bool friendsSelected = true;
    QList<kit::ListRow> rows;
    bool operator==(const HomeSidebarModel &) const = default;
};

HomeSidebarModel homeSidebarFor(const HomeSidebarInputs &inputs);

/// The friend ids of `accepted` conversations ordered by last activity, most
/// recent first; those without activity keep their order, last.
QStringList conversationOrder(QStringList friendIds, const QHash<QString, core::UtcTime> &lastActivity);

struct HomeSidebarActions {
    std::function<void(const QString &friendId)> chooseConversation;
    std::function<void()> chooseFriends;
};

/// The sidebar of the home view: the friends entry and one entry per
/// direct-message conversation.
class HomeSidebar final : public QWidget {
    Q_OBJECT
public:
    HomeSidebar(config::ThemeManager &theme, HomeSidebarActions actions, QWidget *parent = nullptr);

    void setModel(const HomeSidebarModel &model);
    void chooseConversation(const QString &friendId);
    void chooseFriends();
    kit::RowListView *conversations() const { return m_list; }

private:
    HomeSidebarActions m_actions;
    kit::RowButton *m_friends;
    kit::RowListView *m_list;
};

} // namespace quenli::ui::panels
