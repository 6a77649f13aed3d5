#pragma once

#include "ui/kit/list_row.h"
#include "ui/panels/friend_entry.h"

#include <QSet>
#include <QWidget>

#include <functional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class RowListView;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::panels {

struct FriendsPageInputs {
    QList<FriendEntry> friends;
    QSet<QString> online;
    /// The friendship list has loaded once (so an empty one means no friends).
    bool loaded = false;
};

struct FriendsPageModel {
    QString heading;
    bool showEmpty = false;
    QList<kit::ListRow> rows;
    bool operator==(const FriendsPageModel &) const = default;
};

FriendsPageModel friendsPageFor(const FriendsPageInputs &inputs);

/// "Online", "Idle", "Do Not Disturb" or "Offline" (also for an uncached user).
QString presenceText(bool online, const std::optional<models::User> &user);

struct FriendsPageActions {
    std::function<void(const QString &friendId)> openConversation;
};

/// The home view's content: the signed-in user's friends with their
/// presence; choosing one opens the conversation with them.
class FriendsPage final : public QWidget {
    Q_OBJECT
public:
    FriendsPage(config::ThemeManager &theme, FriendsPageActions actions, QWidget *parent = nullptr);

    void setModel(const FriendsPageModel &model);
    void openConversation(const QString &friendId);
    kit::RowListView *friends() const { return m_list; }

private:
    FriendsPageActions m_actions;
    kit::TextLabel *m_heading;
    kit::TextLabel *m_empty;
    kit::RowListView *m_list;
};

} // namespace quenli::ui::panels
