#pragma once

#include "ui/panels/home_sidebar_model.h"

#include <QHash>
#include <QPoint>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class AvatarPictures;
class ReorderableColumn;
class Spinner;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::panels {

class FriendItem;

struct HomeSidebarActions {
    std::function<void()> openFriends;
    std::function<void(const FriendItemModel &item)> openConversation;
    /// The row's menu at the global position `at`.
    std::function<void(const FriendItemModel &item, QPoint at)> openMenu;
};

/// The body of the channel sidebar while no server is selected: the
/// "Friends" row with the incoming requests' badge over "DIRECT MESSAGES",
/// the conversations with the user's friends. Shows nothing when signed out
/// and a spinner until the friendships have loaded.
class HomeSidebar final : public QWidget {
    Q_OBJECT
public:
    HomeSidebar(config::ThemeManager &theme, HomeSidebarActions actions, kit::AvatarPictures *pictures = nullptr,
        QWidget *parent = nullptr);

    void setModel(const HomeSidebarModel &model);
    const HomeSidebarModel &model() const { return m_model; }
    QAbstractButton *friendsRow() const { return m_friends; }
    kit::ReorderableColumn *conversations() const { return m_column; }
    FriendItem *friendItem(const QString &friendId) const { return m_rows.value(friendId); }

private:
    config::ThemeManager &m_theme;
    HomeSidebarActions m_actions;
    kit::AvatarPictures *m_pictures;
    HomeSidebarModel m_model;
    QWidget *m_body;
    QAbstractButton *m_friends;
    kit::Spinner *m_spinner;
    kit::ReorderableColumn *m_column;
    kit::TextLabel *m_empty;
    QHash<QString, FriendItem *> m_rows;
};

} // namespace quenli::ui::panels
