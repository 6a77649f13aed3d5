#pragma once

#include "ui/panels/friends_page_model.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class Avatar;
class AvatarPictures;
class DialogButton;
class GlyphButton;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::panels {

/// A chip of the friends page's header: its label, selected or not, and an
/// optional count badge.
class FilterChip final : public QAbstractButton {
    Q_OBJECT
public:
    FilterChip(config::ThemeManager &theme, const QString &label, QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    int m_count = 0;
};

/// The user part of a friends-page row: the avatar, the display name over the username.
class FriendUserPart final : public QWidget {
    Q_OBJECT
public:
    FriendUserPart(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent = nullptr);

    void set(const std::optional<QString> &avatarPath, const QString &displayName, const QString &username,
        std::optional<bool> online, std::optional<models::UserStatus> status);
    kit::Avatar *avatar() const { return m_avatar; }

private:
    kit::Avatar *m_avatar;
    kit::TextLabel *m_name;
    kit::TextLabel *m_username;
};

/// One accepted friend: the user part, the in-call icon, "Message" and "More".
/// A click on the row (not on its buttons) asks for the conversation too,
/// one on the avatar for the friend's profile.
class FriendRow final : public QWidget {
    Q_OBJECT
public:
    FriendRow(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent = nullptr);

    static constexpr QRgb kInCallGreen = 0xFF66BB6A;

    void setModel(const FriendRowModel &model);
    const FriendRowModel &model() const { return m_model; }
    QAbstractButton *messageButton() const;
    QAbstractButton *moreButton() const;
    QWidget *callIcon() const { return m_call; }

signals:
    void messageRequested();
    void profileRequested();
    /// "More" at the global position of the row's menu.
    void moreRequested(QPoint at);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    FriendRowModel m_model;
    FriendUserPart *m_user;
    QWidget *m_call;
    kit::GlyphButton *m_message;
    kit::GlyphButton *m_more;
};

/// One pending request (Accept and Decline, or Cancel) or a section label.
class PendingRow final : public QWidget {
    Q_OBJECT
public:
    PendingRow(config::ThemeManager &theme, kit::AvatarPictures *pictures, PendingRowModel::Kind kind,
        QWidget *parent = nullptr);

    void setModel(const PendingRowModel &model);
    const PendingRowModel &model() const { return m_model; }
    /// "Accept", "Decline" or "Cancel"; none for a button the row has not.
    QAbstractButton *button(const QString &label) const;

signals:
    void accepted();
    void declined();
    void cancelled();

private:
    PendingRowModel m_model;
    kit::TextLabel *m_label = nullptr;
    FriendUserPart *m_user = nullptr;
    QList<kit::DialogButton *> m_buttons;
};

} // namespace quenli::ui::panels
