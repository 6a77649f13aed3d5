#pragma once

#include "ui/kit/snapshot_list_model.h"
#include "ui/panels/member_list_model.h"

#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class AvatarPictures;
class Spinner;
}

namespace quenli::ui::panels {

using MemberListItems = kit::SnapshotListModel<MemberRow>;

/// What the member list does with a member.
struct MemberListActions {
    /// A click: the member's profile card.
    std::function<void(const MemberRow &row)> open;
    /// A secondary click or a long press, at the global position.
    std::function<void(const MemberRow &row, QPoint at)> menu;
};

/// Paints the member list's rows: headings in their colour, members with
/// avatar, name colour and weight, the bot tag, offline people faded.
class MemberRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    MemberRowDelegate(config::ThemeManager &theme, kit::AvatarPictures *pictures, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    config::ThemeManager &m_theme;
    QPointer<kit::AvatarPictures> m_pictures;
};

/// The members of the selected server in the server panel.
class MemberList final : public QWidget {
    Q_OBJECT
public:
    explicit MemberList(config::ThemeManager &theme, MemberListActions actions = {},
        kit::AvatarPictures *pictures = nullptr, QWidget *parent = nullptr);

    void setModel(const MemberListModel &model);
    const MemberListModel &model() const { return m_model; }
    QListView *list() const { return m_list; }
    MemberListItems &items() const { return *m_items; }
    /// Where the row of `id` is drawn in the list's viewport (empty when absent).
    QRect rowRect(const QString &id) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const MemberRow *memberAt(QPoint viewportPos) const;

    config::ThemeManager &m_theme;
    MemberListActions m_actions;
    MemberListModel m_model;
    MemberListItems *m_items;
    QListView *m_list;
    kit::Spinner *m_spinner;
    QTimer m_longPress;
    QPoint m_pressAt;
    bool m_longPressed = false;
};

} // namespace quenli::ui::panels
