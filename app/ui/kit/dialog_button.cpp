/*
 * Draws a dialog's button by hand from its style, state and the current theme. The setters store a
 * value and ask for a repaint, and paintEvent() derives the fill and ink anew each time, so a
 * theme change needs no more than an update. While busy, a widget timer advances an angle and the
 * ring drawn from it replaces label and glyph.
 */
#include "ui/kit/dialog_button.h"

#include "config/theme_manager.h"
#include "ui/kit/overlay_layer.h"

#include <QPainter>
#include <QTimerEvent>

namespace quenli::ui::kit {

DialogButton::DialogButton(config::ThemeManager &theme, const QString &label, Style style, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_style(style)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setProperty("focusRadius", 18);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    setFont(f);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

// Changes only the look: the button stays enabled unless the caller disables it. Repeating the
// current state returns early, as a second startTimer() would lose the id of the first and leave
// it running.
void DialogButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        m_spinTimer = startTimer(50);
    else if (m_spinTimer) {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    update();
}

void DialogButton::setDefault(bool primary)
{
    setProperty(kDefaultActionProperty, primary);
}

void DialogButton::setGlyph(std::optional<NavGlyph> glyph)
{
    m_glyph = glyph;
    updateGeometry();
    update();
}

void DialogButton::setInk(std::optional<QColor> ink)
{
    m_ink = ink;
    update();
}

QSize DialogButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Text of 80 px with a glyph asks for 80 + 32 + 24 = 136 px; a 20 px label would need 52 and
    // gets the minimum of 64.
    return { std::max(64, metrics.horizontalAdvance(text()) + 32 + (m_glyph ? 24 : 0)), 36 };
}

void DialogButton::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_spinTimer)
        return;
    // Twelve steps of 30 degrees, one every 50 ms, make a turn in about 600 ms.
    m_spinAngle = (m_spinAngle + 30) % 360;
    update();
}

void DialogButton::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1 px outline falls on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Qt::transparent;
    QColor ink = m_ink.value_or(theme.extension.accent);
    const bool plain = m_style == Style::Text || m_style == Style::Outlined;
    if (!plain) {
        fill = m_style == Style::Danger ? QColor(kDangerButtonColor) : theme.extension.accent;
        ink = Qt::white;
    }
    if (!isEnabled()) {
        // The standard disabled look: a faint fill and muted text.
        fill = plain ? QColor(Qt::transparent) : config::withOpacity(theme.onSurface, 0.12);
        ink = m_ink.value_or(config::withOpacity(theme.onSurface, 0.38));
    } else if (underMouse() || isDown()) {
        fill = plain ? config::withOpacity(ink, 0.1) : fill.lighter(110);
    }
    p.setPen(m_style == Style::Outlined ? QPen(config::withOpacity(ink, 0.6), 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(box, 18, 18);
    if (m_busy) {
        const QRectF ring(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree and positive ones run counter-clockwise, so the
        // negated start turns the three-quarter arc clockwise.
        p.drawArc(ring, -m_spinAngle * 16, 270 * 16);
        return;
    }
    QRect textBox = rect();
    if (m_glyph) {
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        // Glyph, gap and text are centred as one block: at 136 px wide with 80 px of text it
        // starts at 16, and the text at 40.
        const double left = (width() - textWidth - 24) / 2.0;
        paintNavGlyph(p, *m_glyph, QRectF(left, (height() - 18) / 2.0, 18, 18), ink);
        textBox.setLeft(int(left) + 24);
        textBox.setWidth(textWidth + 2);
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(textBox, Qt::AlignCenter, text());
}

} // namespace quenli::ui::kit
