#pragma once

#include <QAbstractButton>
#include <QColor>
#include <optional>

class QPainter;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::panels {

/// The line icons of the panels and the header, drawn rather than taken
/// from a font so they look the same on every desktop.
enum class Icon { Menu, ChatBubble, People, Hash, Speaker, Phone, VideoCamera, Pin, SidePanel, Close };

void paintIcon(QPainter &painter, Icon icon, const QRectF &box, const QColor &color);

/// A flat button showing one icon (and an optional label, then filled).
class IconButton final : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(config::ThemeManager &theme, Icon icon, QWidget *parent = nullptr);

    Icon icon() const { return m_icon; }
    void setIcon(Icon icon);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    /// With a label the button is a filled pill in its colour.
    void setLabel(const QString &label);
    /// A labelled button's corners, icon side and inner spacing (left and
    /// right, above and below) instead of the round 32-high pill.
    void setPillShape(double radius, int iconSide, QSize padding);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    Icon m_icon;
    QColor m_color;
    std::optional<double> m_radius;
    int m_iconSide = 16;
    QSize m_padding { 12, 8 };
};

} // namespace quenli::ui::panels
