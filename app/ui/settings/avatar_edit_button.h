#pragma once

#include "ui/kit/avatar.h"

#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class AvatarPictures;
}

namespace quenli::ui::settings {

/// The own avatar of the profile editor: while idle a camera badge at its
/// lower right, the hand pointer and taps reported; while busy a progress
/// ring over its centre, the arrow and taps ignored.
class AvatarEditButton final : public QWidget {
    Q_OBJECT
public:
    AvatarEditButton(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent = nullptr);

    void setAvatar(const kit::AvatarModel &model, double radius);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    kit::Avatar *avatar() const { return m_avatar; }

    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    friend class AvatarAdornment;

    config::ThemeManager &m_theme;
    kit::Avatar *m_avatar;
    QWidget *m_adornment;
    bool m_busy = false;
    int m_spinTimer = 0;
    int m_spinAngle = 0;
};

} // namespace quenli::ui::settings
