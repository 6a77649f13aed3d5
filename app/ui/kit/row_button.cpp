/*
 * Keeps one ListRow as the state behind a button: the setters change it and ask for a repaint, and
 * paintEvent hands it to paintListRow with the hover state and theme of that moment.
 */
#include "ui/kit/row_button.h"

#include "config/theme_manager.h"

#include <QPainter>

namespace quenli::ui::kit {

RowButton::RowButton(config::ThemeManager &theme, ListRow row, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
{
    // Hover tracking repaints the button when the pointer enters or leaves, so the underMouse()
    // answer used in paintEvent stays current.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setRow(std::move(row));
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void RowButton::setRow(ListRow row)
{
    m_row = std::move(row);
    setText(m_row.text);
    setFixedHeight(m_row.height);
    update();
}

void RowButton::setSelected(bool selected)
{
    if (m_row.selected == selected)
        return;
    m_row.selected = selected;
    update();
}

QSize RowButton::sizeHint() const
{
    return { 120, m_row.height };
}

void RowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintListRow(p, rect(), m_row, underMouse(), font(), m_theme.current());
}

} // namespace quenli::ui::kit
