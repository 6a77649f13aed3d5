/*
 * Builds the surfaces and the header that screens and dialogs share. Both painters take their
 * shape from surfaceOutline, one as a clip and the other as a filled path, so their corners agree.
 * The header builder returns its parts for the caller to lay out and connect.
 */
#include "ui/kit/screen_frame.h"

#include "config/theme.h"
#include "config/theme_manager.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/text_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::kit {

QPainterPath surfaceOutline(const QRectF &rect, const config::Theme &theme, SurfaceCorners corners)
{
    // With a dialogRadius of 12 the radius is 24. For Top, a rectangle 400 high becomes 424, so
    // the lower rounding begins just where the real rectangle ends and its sides stay straight to
    // the foot.
    const double radius = corners == SurfaceCorners::None ? 0 : theme.dialogRadius * 2;
    // A sheet's lower corners fall below the page: only the top ones show.
    const QRectF shape = corners == SurfaceCorners::Top ? rect.adjusted(0, 0, 0, radius) : rect;
    QPainterPath outline;
    outline.addRoundedRect(shape, radius, radius);
    return outline;
}

void paintScreenFrame(QPainter &p, const QRect &rect, const config::Theme &theme, bool rounded, int headerHeight)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(surfaceOutline(QRectF(rect), theme, rounded ? SurfaceCorners::All : SurfaceCorners::None));
    p.fillRect(rect, theme.surface);
    p.setPen(QPen(config::withOpacity(theme.extension.borderBase, 0.3), 1));
    // A one-pixel pen centred half a pixel up fills the header's last pixel row: a height of 56
    // gives y 55.5, row 55. The height counts from y 0, not from rect.top(). QRect::right() is one
    // short of the true edge, hence the + 1.
    p.drawLine(QPointF(rect.left(), headerHeight - 0.5), QPointF(rect.right() + 1, headerHeight - 0.5));
}

ScreenHeader screenHeader(
    config::ThemeManager &theme, const QString &title, const QString &name, int height, int closeSide, QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setFixedHeight(height);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 12, 0);
    auto *label = new TextLabel(theme, TextRole::Lead, title, header);
    label->setObjectName(name + QStringLiteral(".title"));
    label->setColor(TextColor::Accent);
    QFont font = label->font();
    // Only the weight changes, on a copy of the label's font, so the size set for its text role
    // stays.
    font.setWeight(QFont::Bold);
    label->setFont(font);
    row->addWidget(label);
    row->addStretch(1);
    auto *close = new GlyphButton(theme, NavGlyph::Cross, QStringLiteral("Close"), header);
    close->setObjectName(name + QStringLiteral(".close"));
    close->setGlyphSide(closeSide);
    row->addWidget(close);
    return { header, row, label, close };
}

SurfaceFrame::SurfaceFrame(config::ThemeManager &theme, SurfaceCorners corners, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_corners(corners)
{
}

void SurfaceFrame::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.surface);
    p.drawPath(surfaceOutline(QRectF(rect()), theme, m_corners));
}

} // namespace quenli::ui::kit
