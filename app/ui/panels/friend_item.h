#pragma once

#include "ui/panels/home_sidebar_model.h"

#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class AvatarPictures;
}

namespace quenli::ui::panels {

/// One direct-message conversation of the home sidebar, painted: the
/// friend's avatar with presence, the name (bold in the accent colour while
/// unread and not muted), then the in-call phone, the muted bell and the
/// unread dot. Taps and menus reach it through the sidebar's column.
class FriendItem final : public QWidget {
    Q_OBJECT
public:
    FriendItem(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent = nullptr);

    static constexpr int kRowHeight = 44;
    static constexpr QRgb kInCallGreen = 0xFF4CAF50;

    void setModel(const FriendItemModel &model);
    const FriendItemModel &model() const { return m_model; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    kit::AvatarPictures *m_pictures;
    FriendItemModel m_model;
};

} // namespace quenli::ui::panels
