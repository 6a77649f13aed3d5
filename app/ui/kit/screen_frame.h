#pragma once

#include <QWidget>

class QHBoxLayout;
class QPainter;
class QPainterPath;
class QRect;
class QRectF;

namespace quenli::config {
struct Theme;
class ThemeManager;
} // namespace quenli::config

namespace quenli::ui::kit {

class GlyphButton;
class TextLabel;

/// Which corners of a surface are rounded (by twice the dialog radius): all
/// of them, none, or only the top ones of a sheet rising from the page's foot.
enum class SurfaceCorners { All, None, Top };

/// The outline of a surface in `rect`.
QPainterPath surfaceOutline(const QRectF &rect, const config::Theme &theme, SurfaceCorners corners);

/// The backdrop of a full-window screen: the surface, clipped to rounded corners
/// when the screen floats as a dialog, and the thin rule under its header. The
/// clip stays set so the caller can paint more inside the same outline.
void paintScreenFrame(QPainter &p, const QRect &rect, const config::Theme &theme, bool rounded, int headerHeight);

/// The header of a full-window screen, `height` tall: the bold accent title
/// (named "<name>.title") at the start of `row` and a close button
/// ("<name>.close", its glyph `closeSide` pixels) at its end, a stretch
/// between them; the caller adds the header to its layout and may put more
/// into the row.
struct ScreenHeader {
    QWidget *widget;
    QHBoxLayout *row;
    TextLabel *title;
    GlyphButton *close;
};
ScreenHeader screenHeader(
    config::ThemeManager &theme, const QString &title, const QString &name, int height, int closeSide, QWidget *parent);

/// A dialog's surface with rounded corners, under the content laid on it.
class SurfaceFrame final : public QWidget {
public:
    SurfaceFrame(config::ThemeManager &theme, SurfaceCorners corners, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    SurfaceCorners m_corners;
};

} // namespace quenli::ui::kit
