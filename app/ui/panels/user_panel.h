#pragma once

#include "ui/panels/user_panel_model.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class Avatar;
class AvatarPictures;
} // namespace quenli::ui::kit

namespace quenli::ui::panels {

struct UserPanelActions {
    /// The name was tapped: open the pop-out.
    std::function<void()> openPopout;
    std::function<void()> openSettings;
};

/// The foot of the channel sidebar: a slot for the voice controls over the
/// own-user strip (avatar with status, names, settings button).
class UserPanel final : public QWidget {
    Q_OBJECT
public:
    UserPanel(config::ThemeManager &theme, kit::AvatarPictures *pictures, UserPanelActions actions,
        QWidget *parent = nullptr);

    void setModel(const UserPanelModel &model);
    const UserPanelModel &model() const { return m_model; }
    /// Shown above the strip; the panel takes ownership.
    void setVoiceControls(QWidget *controls);
    kit::Avatar *avatar() const { return m_avatar; }
    QWidget *userArea() const { return m_userArea; }
    QAbstractButton *settingsButton() const { return m_settings; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    UserPanelActions m_actions;
    UserPanelModel m_model;
    QVBoxLayout *m_column;
    QWidget *m_strip;
    QWidget *m_userArea;
    kit::Avatar *m_avatar;
    QAbstractButton *m_settings;
};

struct UserPopoutActions {
    std::function<void(models::UserStatus status)> chooseStatus;
    std::function<void()> editProfile;
    std::function<void()> logOut;
};

/// The card above the strip: avatar, names, headline, the status selector
/// and the "Edit Profile" and "Log Out" tiles.
class UserPopout final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    UserPopout(config::ThemeManager &theme, kit::AvatarPictures *pictures, UserPopoutActions actions,
        QWidget *parent = nullptr);

    void setModel(const UserPanelModel &model);
    const UserPanelModel &model() const { return m_model; }
    /// The selector's row of `status`, none for a status it does not offer.
    QAbstractButton *statusRow(models::UserStatus status) const;
    QAbstractButton *tile(const QString &label) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    UserPopoutActions m_actions;
    UserPanelModel m_model;
    kit::Avatar *m_avatar;
    QLabel *m_name;
    QLabel *m_username;
    QLabel *m_headline;
    QList<QAbstractButton *> m_statusRows;
    QList<QAbstractButton *> m_tiles;
};

} // namespace quenli::ui::panels
