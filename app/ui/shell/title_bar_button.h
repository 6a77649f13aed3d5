#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace quenli::config {
class ThemeManager;
struct QuenliThemeExtension;
}

namespace quenli::ui::shell {

/// One 46 × 32 button of the title bar with a painted glyph. Its background
/// shows only while the pointer is over it.
class TitleBarButton final : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(Glyph glyph READ glyph)
public:
    enum class Glyph { Minimize, Maximize, Restore, Close };
    Q_ENUM(Glyph)

    struct HoverColours {
        QColor background;
        QColor icon; // invalid: the muted foreground, as when not hovered
    };
    using HoverStyle = std::function<HoverColours(const config::QuenliThemeExtension &)>;

    TitleBarButton(Glyph glyph, config::ThemeManager &theme, HoverStyle hover, QWidget *parent = nullptr);

    Glyph glyph() const { return m_glyph; }
    void setGlyph(Glyph glyph);
    /// The glyph's size in logical pixels.
    int glyphSize() const;
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override { return { 46, 32 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Glyph m_glyph;
    config::ThemeManager &m_theme;
    HoverStyle m_hover;
    bool m_hovered = false;
};

} // namespace quenli::ui::shell
