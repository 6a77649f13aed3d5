#pragma once

#include "models/user.h"

#include <QWidget>

#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::panels {

/// The one circular user picture: for now the letter circle (the first
/// character of the name, upper case, "?" without one), with an optional
/// presence dot at the lower right. Pictures come from the avatar path once
/// an image holder serves them; until then every avatar is the letter.
class QuenliAvatar final : public QWidget {
    Q_OBJECT
public:
    QuenliAvatar(config::ThemeManager &theme, QWidget *parent = nullptr);

    void setAvatarPath(std::optional<QString> path) { m_avatarPath = std::move(path); }
    const std::optional<QString> &avatarPath() const { return m_avatarPath; }
    void setName(const QString &name);
    void setRadius(double radius);
    void setShowStatus(bool show);
    void setOnline(bool online);
    void setStatus(std::optional<models::UserStatus> status);
    /// The whole user at once: path, shown name and status.
    void setUser(const models::User &user);

    /// What the circle shows: the first character, upper case, or "?".
    static QString letterFor(const QString &name);
    QString letter() const { return letterFor(m_name); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    std::optional<QString> m_avatarPath;
    QString m_name;
    double m_radius = 16;
    bool m_showStatus = false;
    bool m_online = false;
    std::optional<models::UserStatus> m_status;
};

/// The colour of the presence dot.
QColor presenceColor(bool online, std::optional<models::UserStatus> status);

} // namespace quenli::ui::panels
