/*
 * Draws a category's title row by hand, with one real child button for adding a channel. The owner
 * pushes the category, its collapsed state and the right to add through one setter, which stores
 * them and asks for a repaint; the button's click is passed on as a signal. Painting and button
 * placement share the lower 24 of the 36 pixels.
 */
#include "ui/panels/category_header.h"

#include "config/theme_manager.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/text_styles.h"

#include <QPainter>

namespace quenli::ui::panels {

CategoryHeader::CategoryHeader(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_add(new kit::GlyphButton(theme, kit::NavGlyph::Plus, QStringLiteral("Create Channel"), this))
{
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    m_add->setObjectName(QStringLiteral("categoryHeader.add"));
    m_add->setFixedSize(20, 20);
    m_add->setIconSize(QSize(14, 14));
    m_add->hide();
    connect(m_add, &QAbstractButton::clicked, this, &CategoryHeader::addChannelRequested);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void CategoryHeader::setCategory(const models::ChannelCategory &category, bool collapsed, bool canAdd)
{
    m_category = category;
    m_collapsed = collapsed;
    m_add->setVisible(canAdd);
    setToolTip(kit::plainToolTip(category.name));
    update();
}

QSize CategoryHeader::sizeHint() const
{
    return { 200, kHeight };
}

void CategoryHeader::resizeEvent(QResizeEvent *)
{
    // With the 20-pixel button in a 36-pixel row, y is 12 + (36 - 12 - 20) / 2 = 14, which centres
    // it on the chevron and the name.
    m_add->move(width() - 8 - m_add->width(), 12 + (height() - 12 - m_add->height()) / 2);
}

void CategoryHeader::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    const QColor muted = theme.extension.mutedForeground;
    QPainter p(this);
    // The header sits low in its row, apart from the channels above it.
    const QRectF line(0, 12, width(), height() - 12);
    kit::paintNavGlyph(p, m_collapsed ? kit::NavGlyph::ChevronRight : kit::NavGlyph::ChevronDown,
        QRectF(6, line.center().y() - 7, 14, 14), muted);
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.setFont(f);
    p.setPen(muted);
    // The name gives way to the button: at width 200 it ends at 168 while the button shows,
    // otherwise at 192.
    const double right = m_add->isVisible() ? m_add->x() - 4 : width() - 8;
    const QRectF text(24, line.top(), right - 24, line.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(f).elidedText(m_category.name.toUpper(), Qt::ElideRight, int(text.width())));
}

} // namespace quenli::ui::panels
