/*
 * Draws a panel's simple controls by hand with QPainter, reading theme colours at paint time. Data
 * comes in through setControl(), which compares it with the stored fields and requests a repaint,
 * or a new layout where the size hint depends on the change. paintEvent() then works from those
 * stored fields. The image control also depends on a shared cache, whose signal tells it when its
 * address has settled.
 */
#include "ui/panels/panel_controls.h"

#include "config/theme_manager.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/network_image_cache.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quenli::ui::panels {
namespace {

// Starts from the widget's own font, so the family and other traits are kept and just size and
// weight change.
QFont pixelFont(const QWidget *widget, int pixels, QFont::Weight weight)
{
    QFont f = widget->font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// Ten points, 36 degrees apart, alternate between the outer radius and 45% of it, starting
// straight up because y grows downwards. A box 20 wide gives radii of 10 and 4.5. Pen and brush
// are the caller's.
void paintStar(QPainter &p, const QRectF &box)
{
    QPolygonF star;
    const QPointF c = box.center();
    const double outer = box.width() / 2;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? outer : outer * 0.45;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        star << c + QPointF(std::cos(angle) * r, std::sin(angle) * r);
    }
    p.drawPolygon(star);
}

} // namespace

void paintPanelIcon(QPainter &p, const QString &name, const QRectF &box, const QColor &color)
{
    // Paired with restore() at the end, so the hint, pen and brush set here don't leak into the
    // caller's later drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes drawn here sit inside a 10% margin and are measured in fractions of the width
    // alone, so the box should be square. A box of 20 leaves 16 and a pen of 1.6; the kit's glyphs
    // get the full box.
    const QRectF b = box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1, -box.height() * 0.1);
    const double w = b.width();
    QPen pen(color, std::max(1.4, w / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (name == u"check") {
        kit::paintNavGlyph(p, kit::NavGlyph::Check, box, color);
    } else if (name == u"settings") {
        kit::paintNavGlyph(p, kit::NavGlyph::Gear, box, color);
    } else if (name == u"info") {
        kit::paintNavGlyph(p, kit::NavGlyph::Info, box, color);
    } else if (name == u"person") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(b.center().x() - w * 0.2, b.top(), w * 0.4, w * 0.4));
        // QPainter counts angles in sixteenths of a degree, so this is the upper half of the
        // ellipse: the shoulders, with their flat edge at 0.95 of the width.
        p.drawPie(QRectF(b.left() + w * 0.1, b.top() + w * 0.5, w * 0.8, w * 0.9), 0, 180 * 16);
    } else if (name == u"poll") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Bars are a fifth of the width with half a bar between them, and each top offset plus its
        // height makes w, so they share a baseline.
        const double bar = w / 5;
        p.drawRect(QRectF(b.left() + bar * 0.5, b.top() + w * 0.45, bar, w * 0.55));
        p.drawRect(QRectF(b.left() + bar * 2, b.top(), bar, w));
        p.drawRect(QRectF(b.left() + bar * 3.5, b.top() + w * 0.25, bar, w * 0.75));
    } else if (name == u"star") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        paintStar(p, b);
    } else if (name == u"music") {
        p.setPen(pen);
        p.drawLine(QPointF(b.left() + w * 0.4, b.top() + w * 0.8), QPointF(b.left() + w * 0.4, b.top()));
        p.drawLine(QPointF(b.left() + w * 0.4, b.top()), QPointF(b.right(), b.top() + w * 0.2));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(b.left() + w * 0.05, b.top() + w * 0.65, w * 0.38, w * 0.3));
    } else if (name == u"chat") {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(b.left(), b.top(), w, w * 0.75), w * 0.15, w * 0.15);
        bubble.moveTo(b.left() + w * 0.25, b.top() + w * 0.75);
        bubble.lineTo(b.left() + w * 0.2, b.bottom());
        bubble.lineTo(b.left() + w * 0.45, b.top() + w * 0.75);
        p.drawPath(bubble);
    } else if (name == u"warning") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({ QPointF(b.center().x(), b.top()), b.bottomRight(), b.bottomLeft() }));
        p.setPen(QPen(Qt::black, std::max(1.4, w / 9), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(b.center().x(), b.top() + w * 0.35), QPointF(b.center().x(), b.top() + w * 0.65));
        // With a round cap a single point paints as a dot as wide as the pen.
        p.drawPoint(QPointF(b.center().x(), b.top() + w * 0.82));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(b.adjusted(w * 0.15, w * 0.15, -w * 0.15, -w * 0.15));
    }
    p.restore();
}

PanelDivider::PanelDivider(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    setFixedHeight(9);
}

void PanelDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // In the height of 9 the line runs from y = 4 to y = 5, exactly one pixel row, so it stays
    // crisp without antialiasing.
    p.fillRect(QRectF(0, height() / 2.0 - 0.5, width(), 1),
        config::withOpacity(m_theme.current().extension.mutedForeground, 0.15));
}

PanelBadge::PanelBadge(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    setFont(pixelFont(this, 11, QFont::DemiBold));
    // Maximum lets a layout shrink the badge but not stretch it past its label.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void PanelBadge::setControl(const PanelControl &control)
{
    // The name is mapped before comparing, so a change between two unknown names, which share one
    // grey, causes no repaint.
    const QColor color = QColor::fromRgba(panelBadgeColor(control.color));
    if (control.text == m_label && color == m_color)
        return;
    m_label = control.text;
    m_color = color;
    // The width follows the label, so the layout must ask for the size hint again; update() covers
    // a change of colour alone.
    updateGeometry();
    update();
}

QSize PanelBadge::sizeHint() const
{
    const QFontMetrics fm(font());
    return { fm.horizontalAdvance(m_label) + 16, fm.height() + 6 };
}

void PanelBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pill keeps its hinted size in a larger widget and shrinks with a smaller one. The
    // half-pixel inset keeps the 1 px outline inside the widget and on pixel centres.
    const QSize size = sizeHint().boundedTo(this->size());
    const QRectF pill = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(config::withOpacity(m_color, 0.4), 1));
    p.setBrush(config::withOpacity(m_color, 0.15));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setPen(m_color);
    p.drawText(pill, Qt::AlignCenter, m_label);
}

PanelProgress::PanelProgress(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    setFont(pixelFont(this, 11, QFont::Normal));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PanelProgress::setControl(const PanelControl &control)
{
    if (control.label == m_label && control.value == m_fraction)
        return;
    // The height depends on whether there is a label, not on its text, so a changed text needs a
    // repaint but no new layout.
    const bool relayout = control.label.has_value() != m_label.has_value();
    m_label = control.label;
    m_fraction = control.value;
    if (relayout)
        updateGeometry();
    update();
}

QSize PanelProgress::sizeHint() const
{
    // The bar takes 6 px and the gap above it 4; paintEvent() relies on the same 6 and 10. With a
    // font height of 14 the hint is 24, without a label 6.
    return { 100, m_label ? QFontMetrics(font()).height() + 4 + 6 : 6 };
}

void PanelProgress::paintEvent(QPaintEvent *)
{
    const auto &ext = m_theme.current().extension;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_label) {
        p.setPen(ext.mutedForeground);
        p.drawText(QRectF(0, 0, width(), height() - 10), Qt::AlignLeft | Qt::AlignVCenter, *m_label);
    }
    const QRectF track(0, height() - 6, width(), 6);
    p.setPen(Qt::NoPen);
    p.setBrush(config::withOpacity(ext.mutedForeground, 0.15));
    p.drawRoundedRect(track, 3, 3);
    if (m_fraction > 0) {
        p.setBrush(ext.accent);
        // The fraction is expected within 0 to 1, as controlFor() clamps it; 0.25 of a 200 px
        // track fills 50 px.
        p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * m_fraction, track.height())), 3, 3);
    }
}

PanelImage::PanelImage(config::ThemeManager &theme, kit::NetworkImageCache *images, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_images(images)
{
    if (m_images) {
        // The cache reports every address it settles, so others are filtered out. The lambda reads
        // m_url when the signal arrives and thus follows a later setControl(); passing this as
        // context ends the connection with the widget.
        connect(m_images, &kit::NetworkImageCache::settled, this, [this](const QUrl &url) {
            if (url == m_url)
                update();
        });
    }
}

void PanelImage::setControl(const PanelControl &control)
{
    const QUrl url(control.text);
    // The minimum is checked too, because a height not yet fixed can equal the wanted one by
    // chance.
    if (height() != control.height || minimumHeight() != control.height)
        setFixedHeight(control.height);
    if (url == m_url)
        return;
    m_url = url;
    update();
}

bool PanelImage::isBroken() const
{
    // The null check must come first, since the cache is optional. An image still on its way is
    // not broken: it gets the tinted box without the mark.
    return !m_images || !kit::NetworkImageCache::isLoadable(m_url)
        || m_images->status(m_url) == kit::NetworkImageCache::Status::Failed;
}

void PanelImage::paintEvent(QPaintEvent *)
{
    const auto &ext = m_theme.current().extension;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.setClipPath(clip);
    // isBroken() also guards the pointer here: without a cache it is true and m_images is not
    // touched.
    const QImage image = isBroken() ? QImage() : m_images->image(m_url);
    if (!image.isNull()) {
        // Cover: scale to fill, crop the overflow.
        const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // The offsets turn negative on the side that overflows. A 400x200 image in a 200x150
        // widget scales to 300x150 and starts at x = -50; the clip path cuts both ends.
        const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        p.drawImage(target, image);
        return;
    }
    p.fillRect(rect(), config::withOpacity(ext.mutedForeground, 0.1));
    if (isBroken()) {
        // At most 32 px, with 4 px kept free above and below in low boxes: a height of 30 gives a
        // mark of 22.
        const double side = std::min(32, height() - 8);
        kit::paintNavGlyph(p, kit::NavGlyph::HideImage,
            QRectF(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side)), ext.mutedForeground);
    }
}

PanelButton::PanelButton(config::ThemeManager &theme, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
{
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves; without it the underMouse() shade in
    // paintEvent() could lag behind.
    setAttribute(Qt::WA_Hover);
    setFont(pixelFont(this, 13, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PanelButton::setControl(const PanelControl &control)
{
    if (text() != control.text)
        setText(control.text);
    // setText() schedules its own repaint, but the style is a plain field and needs update().
    if (m_style != control.style) {
        m_style = control.style;
        update();
    }
}

QSize PanelButton::sizeHint() const
{
    // 24 px of padding against the 16 that paintEvent() reserves when eliding, so a label is shown
    // whole at the hinted width.
    return { QFontMetrics(font()).horizontalAdvance(text()) + 24, 36 };
}

void PanelButton::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = theme.primary;
    QColor ink = theme.onPrimary;
    if (m_style == u"danger") {
        fill = theme.extension.errorForeground;
        ink = Qt::white;
    }
    if (m_style == u"secondary") {
        p.setPen(QPen(theme.primary, 1));
        p.setBrush(isDown() ? config::withOpacity(theme.primary, 0.12) : QColor(Qt::transparent));
        ink = theme.primary;
    } else {
        p.setPen(Qt::NoPen);
        // Pressed wins over hovered, so a button held down under the pointer darkens instead of
        // lightening.
        p.setBrush(isDown() ? fill.darker(115) : (underMouse() ? fill.lighter(110) : fill));
    }
    p.drawRoundedRect(box, 6, 6);
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 16));
}

} // namespace quenli::ui::panels
