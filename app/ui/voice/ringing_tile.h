#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class AvatarPictures;
}

namespace quenli::ui::voice {

/// The friend's place in a call while the friend is being rung: the avatar,
/// "Ringing..." and a softly pulsing orange frame.
class RingingTile final : public QWidget {
    Q_OBJECT
public:
    RingingTile(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent = nullptr);

    void setFriend(const QString &name, const std::optional<QString> &avatarPath);
    const QString &name() const { return m_name; }
    /// 0 to 1 and back, 1200 ms each way.
    double pulse() const { return m_pulse; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    kit::AvatarPictures *m_pictures;
    QString m_name;
    std::optional<QString> m_avatarPath;
    QVariantAnimation m_pulseAnimation;
    double m_pulse = 0;
};

} // namespace quenli::ui::voice
