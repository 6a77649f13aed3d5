#pragma once

#include "models/user.h"
#include "ui/kit/avatar.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class AvatarPictures;
class TextField;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::settings {

class AvatarEditButton;
class PrivacySelector;
class ShortTextEdit;

/// What the profile editor follows of the signed-in user.
struct ProfileScreenModel {
    kit::AvatarModel avatar;
    double avatarRadius = 16;
    bool avatarBusy = false;
    bool operator==(const ProfileScreenModel &) const = default;
};

/// The avatar of radius 40 without a presence dot, "?" for its letter when
/// nobody is signed in.
ProfileScreenModel profileScreenFor(const models::User *user, bool avatarBusy);

/// What the editor starts with; taken once, when it opens.
struct ProfileFields {
    QString displayName;
    QString headline;
    models::ProfilePrivacy privacy = models::ProfilePrivacy::Public;
};

ProfileFields profileFieldsFor(const models::User *user, const std::optional<models::User> &cached);

/// What the editor's controls do.
struct ProfileSettingsActions {
    /// The close cross; the screen's other close requests end up here too.
    std::function<void()> close;
    /// A tap on the idle avatar.
    std::function<void()> avatarTapped;
    /// A tap on a privacy row, already shown as chosen.
    std::function<void(models::ProfilePrivacy privacy)> privacyChosen;
    std::function<void()> changePassword;
    std::function<void()> deleteAccount;
};

/// The signed-in user's profile editor: the avatar, "DISPLAY NAME" (at most
/// 25 characters), "HEADLINE" (at most 50, one to two lines), "PROFILE
/// PRIVACY" and "ACCOUNT" with "Change Password" and a red "Delete Account".
/// The fields hold what the user typed; later changes of the user never
/// overwrite them.
class ProfileSettingsScreen final : public QWidget {
    Q_OBJECT
public:
    ProfileSettingsScreen(config::ThemeManager &theme, kit::AvatarPictures *pictures, const ProfileFields &fields,
        ProfileSettingsActions actions, QWidget *parent = nullptr);

    void setModel(const ProfileScreenModel &model);
    const ProfileScreenModel &model() const { return m_model; }

    QString displayNameText() const;
    QString headlineText() const;
    kit::TextField *displayNameField() const { return m_name; }
    ShortTextEdit *headlineField() const { return m_headline; }
    PrivacySelector *privacySelector() const { return m_privacy; }
    AvatarEditButton *avatarButton() const { return m_avatar; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateCounters();

    config::ThemeManager &m_theme;
    ProfileSettingsActions m_actions;
    ProfileScreenModel m_model;
    AvatarEditButton *m_avatar;
    kit::TextField *m_name;
    kit::TextLabel *m_nameCounter;
    ShortTextEdit *m_headline;
    kit::TextLabel *m_headlineCounter;
    PrivacySelector *m_privacy;
};

} // namespace quenli::ui::settings
