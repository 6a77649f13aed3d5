#pragma once

#include "ui/kit/snapshot_list_model.h"
#include "ui/panels/friends_page_model.h"

#include <QPoint>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QStackedWidget;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class AvatarPictures;
class DialogButton;
class ScrollColumn;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::panels {

class FilterChip;
class FriendRow;
class PendingRow;

struct FriendsPageActions {
    std::function<void(FriendsFilter filter)> setFilter;
    std::function<void()> addFriend;
    std::function<void(const FriendRowModel &row)> openConversation;
    /// A tap on the friend's avatar.
    std::function<void(const FriendRowModel &row)> openProfile;
    /// "More" of a friend's row, its menu at the global position `at`.
    std::function<void(const FriendRowModel &row, QPoint at)> openMore;
    std::function<void(const QString &friendshipId)> accept;
    std::function<void(const QString &friendshipId)> decline;
    std::function<void(const QString &friendshipId)> cancel;
};

/// The home view's content: the chips "All", "Online" and "Pending" (with
/// the requests' count) and "Add Friend" over the friend list of the chosen
/// filter or the pending requests.
class FriendsPage final : public QWidget {
    Q_OBJECT
public:
    FriendsPage(config::ThemeManager &theme, FriendsPageActions actions, kit::AvatarPictures *pictures = nullptr,
        QWidget *parent = nullptr);

    void setModel(const FriendsPageModel &model);
    const FriendsPageModel &model() const { return m_model; }
    FilterChip *chip(FriendsFilter filter) const;
    QAbstractButton *addFriendButton() const;
    FriendRow *friendRow(const QString &friendId) const;
    PendingRow *pendingRow(const QString &id) const;
    /// The rows shown, in order: friend ids, or the pending list's ids.
    QStringList shownIds() const;

private:
    config::ThemeManager &m_theme;
    FriendsPageActions m_actions;
    kit::AvatarPictures *m_pictures;
    FriendsPageModel m_model;
    QList<FilterChip *> m_chips;
    kit::DialogButton *m_add;
    QStackedWidget *m_stack;
    QWidget *m_spinner;
    QWidget *m_empty;
    QWidget *m_emptyIcon;
    kit::TextLabel *m_emptyTitle;
    kit::TextLabel *m_emptyHint;
    kit::ScrollColumn *m_friendList;
    kit::ScrollColumn *m_pendingList;
    kit::SnapshotListModel<FriendRowModel> *m_friends;
    kit::SnapshotListModel<PendingRowModel> *m_pending;
};

} // namespace quenli::ui::panels
