/*
 * Draws a side panel's row by hand on top of a plain button, which supplies the click and the
 * text. The setters store state and ask for a repaint, and paintEvent() turns it into tint, weight
 * and unread mark with the current theme's colours. A leading widget is centred by resizeEvent()
 * and decides where the text begins.
 */
#include "ui/panels/panel_row.h"

#include "config/theme_manager.h"

#include <QPainter>

namespace quenli::ui::panels {

namespace {
constexpr int kLeadingWidth = 28;
}

PanelRow::PanelRow(config::ThemeManager &theme, const QString &glyph, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_glyph(glyph)
{
    setText(text);
    // Makes entering and leaving repaint the row, which the underMouse() tint needs.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void PanelRow::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void PanelRow::setUnread(bool unread)
{
    m_unread = unread;
    update();
}

// leading must not be null and should already have its size, which the layout here uses.
// Reparenting hides a widget, hence show(). resizeEvent() ignores its argument, so it can be
// called directly to place the widget.
void PanelRow::setLeading(QWidget *leading)
{
    m_leading = leading;
    leading->setParent(this);
    leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    leading->show();
    resizeEvent(nullptr);
}

QSize PanelRow::sizeHint() const
{
    // A leading widget 32 high gives 40; one 24 high gives the minimum of 36.
    return { 120, m_leading ? std::max(36, m_leading->height() + 8) : 32 };
}

void PanelRow::resizeEvent(QResizeEvent *)
{
    if (m_leading)
        m_leading->move(8, (height() - m_leading->height()) / 2);
}

void PanelRow::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(6, 1, -6, -1);
    if (m_selected || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(config::withOpacity(theme.extension.accent, m_selected ? 0.22 : 0.10));
        p.drawRoundedRect(box, 6, 6);
    }
    const bool strong = m_selected || m_unread;
    const QColor textColor = strong ? theme.onSurface : config::withOpacity(theme.onSurface, 0.7);
    int x = 14;
    if (m_leading) {
        x = m_leading->x() + m_leading->width() + 10;
    } else if (!m_glyph.isEmpty()) {
        p.setPen(theme.extension.mutedForeground);
        p.drawText(QRect(x, 0, kLeadingWidth - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, m_glyph);
        x += kLeadingWidth - 6;
    }
    QFont f = font();
    f.setWeight(strong ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(textColor);
    const QRect textRect(x, 0, width() - x - 10, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
        p.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    if (m_unread && !m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.onSurface);
        // Centre 2 and radius 4 span -2 to 6, so the row's edge cuts the dot, which ends where the
        // tinted box begins.
        p.drawEllipse(QPointF(2, height() / 2.0), 4, 4);
    }
}

} // namespace quenli::ui::panels
