/*
 * Paints plain text wrapped to the widget's current width and cut to a fixed number of lines.
 * linesAt() does both the wrapping and the cutting, and heightForWidth() and paintEvent() each
 * call it afresh, so the height a layout reserves matches the lines drawn. No line is cached: a
 * setter only has to store its value and ask for a repaint, plus a new layout when the text
 * changes.
 */
#include "ui/kit/clamped_label.h"

#include <QPainter>
#include <QTextLayout>

namespace quenli::ui::kit {

ClampedLabel::ClampedLabel(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_maxLines(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void ClampedLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QStringList ClampedLabel::linesAt(int width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics metrics(font());
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 3 this matches once two lines are stored, and the third takes everything
        // from its start to the end of the text. It needs a limit of at least 1, which the
        // constructor enforces. Runs of whitespace in the rest become single spaces, and a rest
        // that fits gets no ellipsis.
        if (lines.size() == m_maxLines - 1) {
            // The last line shown takes the rest, cut to fit.
            const QString rest = m_text.mid(line.textStart()).simplified();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int ClampedLabel::heightForWidth(int width) const
{
    return int(linesAt(width).size()) * QFontMetrics(font()).lineSpacing();
}

QSize ClampedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A 1000 px text asks for 400 px and the height of its wrapped lines; an empty one asks for no
    // width and no height.
    const int width = std::min(metrics.horizontalAdvance(m_text), 400);
    return { width, heightForWidth(std::max(width, 1)) };
}

QSize ClampedLabel::minimumSizeHint() const
{
    return { 0, QFontMetrics(font()).lineSpacing() };
}

void ClampedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const int spacing = QFontMetrics(font()).lineSpacing();
    int y = 0;
    for (const QString &line : linesAt(width())) {
        p.drawText(QRect(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += spacing;
    }
}

} // namespace quenli::ui::kit
