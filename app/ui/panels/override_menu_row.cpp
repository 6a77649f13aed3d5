/*
 * Paints one faint menu row: an icon at the left and a label above a smaller note. The constructor
 * fixes the height and derives the minimum width from the note, while paintEvent() reads the
 * current theme each time, so a repaint is enough to pick up new colours.
 */
#include "ui/panels/override_menu_row.h"

#include "config/theme_manager.h"
#include "ui/kit/text_styles.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace quenli::ui::panels {

OverrideMenuRow::OverrideMenuRow(
    config::ThemeManager &theme, QString label, kit::NavGlyph icon, QString note, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_label(std::move(label))
    , m_icon(icon)
    , m_note(std::move(note))
{
    setFixedHeight(44);
    setToolTip(kit::plainToolTip(m_note));
    // A reason is a sentence: the row is as wide as it needs to show it whole.
    QFont small = font();
    small.setPixelSize(11);
    // The 50 is the 38 px before the text plus 12 px after it, as in paintEvent(), which must draw
    // the note at this same 11 px size. A note 300 px wide asks for 350.
    setMinimumWidth(std::max(220, 50 + QFontMetrics(small).horizontalAdvance(m_note)));
}

void OverrideMenuRow::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.4);
    kit::paintNavGlyph(p, m_icon, QRectF(12, (height() - 16) / 2.0, 16, 16), theme.extension.mutedForeground);
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(theme.onSurface);
    p.drawText(QRectF(38, 5, width() - 50, 18), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(theme.extension.mutedForeground);
    p.drawText(QRectF(38, 23, width() - 50, 15), Qt::AlignLeft | Qt::AlignVCenter, m_note);
}

} // namespace quenli::ui::panels
