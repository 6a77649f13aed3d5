#pragma once

#include "ui/panels/profile_model.h"

#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class Avatar;
class AvatarPictures;
class NetworkImageCache;
} // namespace quenli::ui::kit

namespace quenli::ui::panels {

/// Another user's (or the own) profile: avatar, names, headline, presence,
/// account age or privacy note, and the friendship actions that fit.
class UserProfileCard final : public QWidget {
    Q_OBJECT
public:
    UserProfileCard(config::ThemeManager &theme, kit::AvatarPictures *pictures, std::function<void(ProfileAction)> act,
        QWidget *parent = nullptr);

    void setModel(const UserProfileModel &model);
    const UserProfileModel &model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    std::function<void(ProfileAction)> m_act;
    UserProfileModel m_model;
    QStackedWidget *m_pages;
    kit::Avatar *m_avatar;
    QLabel *m_name;
    QLabel *m_username;
    QLabel *m_headline;
    QLabel *m_pill;
    QWidget *m_privacyRow;
    QLabel *m_privacyIcon;
    QLabel *m_privacy;
    QLabel *m_memberSince;
    QWidget *m_actions;
    QVBoxLayout *m_actionColumn;
};

/// A bot's card: avatar, name with the bot tag and, when an extension is
/// bound to the bot, the extension's card.
class BotProfileCard final : public QWidget {
    Q_OBJECT
public:
    BotProfileCard(config::ThemeManager &theme, kit::AvatarPictures *pictures, kit::NetworkImageCache *images,
        QWidget *parent = nullptr);

    void setModel(const BotProfileModel &model);
    const BotProfileModel &model() const { return m_model; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    kit::NetworkImageCache *m_images;
    BotProfileModel m_model;
    QStackedWidget *m_pages;
    kit::Avatar *m_avatar;
    QLabel *m_name;
    QWidget *m_extension;
};

} // namespace quenli::ui::panels
