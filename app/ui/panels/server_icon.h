#pragma once

#include "ui/kit/nav_glyphs.h"
#include "ui/kit/picture_source.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QVariantAnimation>

#include <memory>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::panels {

/// One tile of the server rail: 44 × 44 in a 64-wide row, a circle that
/// becomes a rounded square when selected. It shows a server's picture (or
/// its letter until the picture is there) or, for the rail's own buttons, a
/// glyph. The rail's buttons take their own clicks; server tiles leave
/// them to the column they stand in.
class ServerIcon final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kTile = 44;
    static constexpr int kRowHeight = kTile + 10;

    /// A server tile.
    ServerIcon(
        config::ThemeManager &theme, std::shared_ptr<const kit::PictureSource> pictures, QWidget *parent = nullptr);
    /// A rail button with `glyph`.
    ServerIcon(config::ThemeManager &theme, kit::NavGlyph glyph, QWidget *parent = nullptr);

    /// A server's name (its letter and tooltip) and stored icon path.
    void setServer(const QString &name, const std::optional<QString> &iconPath);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString letter() const { return m_letter; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// Asks for the picture at m_url; the one shown stays until it comes.
    void loadPicture();

    config::ThemeManager &m_theme;
    std::shared_ptr<const kit::PictureSource> m_pictures;
    std::optional<kit::NavGlyph> m_glyph;
    QString m_letter;
    QString m_url;
    QPixmap m_picture;
    bool m_selected = false;
    /// 0 a circle, 1 the selected square.
    QVariantAnimation m_shape;
};

} // namespace quenli::ui::panels
