/*
 * Styles a line edit from the current theme. applyTheme() rebuilds the style sheet and the palette
 * together, at construction, on each theme change and after a new hint opacity.
 */
#include "ui/kit/text_field.h"

#include "config/theme_manager.h"

namespace quenli::ui::kit {

namespace {

// Writes a colour as style sheets take it, alpha as a fraction: black at half opacity becomes
// rgba(0, 0, 0, 0.500).
QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

} // namespace

TextField::TextField(config::ThemeManager &theme, const QString &hint, QWidget *parent)
    : QLineEdit(parent)
    , m_theme(theme)
{
    setPlaceholderText(hint);
    setMinimumHeight(40);
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, &TextField::applyTheme);
    applyTheme();
}

void TextField::setHintOpacity(double opacity)
{
    m_hintOpacity = opacity;
    applyTheme();
}

void TextField::applyTheme()
{
    const auto &theme = m_theme.current();
    // With the focus the border grows by a pixel and the padding shrinks by one (1 + 8 against 2 +
    // 7), so the text stays put.
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: 1px solid %2;"
                                 " border-radius: 8px; padding: 8px 12px; selection-background-color: %3; }"
                                 "QLineEdit:focus { border: 2px solid %3; padding: 7px 11px; }")
                      .arg(css(theme.onSurface), css(config::withOpacity(theme.extension.mutedForeground, 0.5)),
                          css(theme.extension.accent)));
    QPalette p = palette();
    // A negative opacity means that none was set; 0 is a real value and hides the hint.
    p.setColor(QPalette::PlaceholderText,
        m_hintOpacity < 0 ? theme.extension.mutedForeground : config::withOpacity(theme.onSurface, m_hintOpacity));
    setPalette(p);
}

} // namespace quenli::ui::kit
