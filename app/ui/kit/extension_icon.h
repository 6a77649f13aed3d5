#pragma once

#include <QPixmap>
#include <QWidget>

#include <memory>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

struct PictureSource;

/// An extension's square icon: the picture at its address with rounded
/// corners, else (no address, still loading or not loadable) the outlined
/// extension glyph, or nothing at all with `Fallback::None`.
class ExtensionIcon final : public QWidget {
    Q_OBJECT
public:
    enum class Fallback { None, Muted, Accent };

    ExtensionIcon(config::ThemeManager &theme, std::shared_ptr<const PictureSource> pictures, int side,
        Fallback fallback, QWidget *parent = nullptr);

    void setAddress(const std::optional<QString> &address);
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    std::shared_ptr<const PictureSource> m_pictures;
    Fallback m_fallback;
    QString m_address;
    QPixmap m_picture;
};

} // namespace quenli::ui::kit
