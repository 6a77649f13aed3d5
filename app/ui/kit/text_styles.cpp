/*
 * Turns text roles and colour names into fonts and colours, and applies them to a label that
 * follows the theme. textStyle() is the one table of sizes, weights and default colours, which the
 * role fonts and the label read. A label stores the name of its colour, not the colour itself, and
 * looks it up again when the theme changes.
 */
#include "ui/kit/text_styles.h"

#include "config/theme_manager.h"

#include <QTextDocument>

namespace quenli::ui::kit {

// Text that could pass for markup is escaped into rich text that displays it literally; other text
// goes through unchanged.
QString plainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

// What an entry leaves out comes from the defaults of TextStyle: normal weight, normal colour.
TextStyle textStyle(TextRole role)
{
    switch (role) {
    case TextRole::Logo:
        return { 32, QFont::Bold };
    case TextRole::ScreenTitle:
        return { 20, QFont::Bold };
    case TextRole::Lead:
        return { 16 };
    case TextRole::PanelTitle:
        return { 15, QFont::Bold };
    case TextRole::Subtitle:
        return { 14 };
    case TextRole::Body:
        return { 13 };
    case TextRole::Small:
        return { 12 };
    case TextRole::Section:
        return { 11, QFont::DemiBold, TextColor::Muted };
    case TextRole::Caption:
        return { 11, QFont::Normal, TextColor::Muted };
    case TextRole::Tiny:
        return { 9 };
    }
    return {};
}

QFont fontFor(TextRole role, QFont base)
{
    const TextStyle style = textStyle(role);
    base.setPixelSize(style.pixelSize);
    base.setWeight(style.weight);
    return base;
}

QFont strongFontFor(TextRole role, QFont base)
{
    QFont f = fontFor(role, std::move(base));
    // Raises the weight but never lowers it: Body becomes demibold, while Logo stays bold.
    f.setWeight(std::max(f.weight(), QFont::DemiBold));
    return f;
}

QFont sizedFont(QFont base, int pixels, QFont::Weight weight)
{
    base.setPixelSize(pixels);
    base.setWeight(weight);
    return base;
}

QColor textColor(TextColor color, const config::Theme &theme)
{
    switch (color) {
    case TextColor::Normal:
        return theme.onSurface;
    case TextColor::Secondary:
        return config::withOpacity(theme.onSurface, 0.7);
    case TextColor::Muted:
        return theme.extension.mutedForeground;
    case TextColor::Accent:
        return theme.extension.accent;
    case TextColor::Error:
        return theme.extension.errorForeground;
    case TextColor::OnAccent:
        return theme.onPrimary;
    }
    return theme.onSurface;
}

TextLabel::TextLabel(config::ThemeManager &theme, TextRole role, const QString &text, QWidget *parent)
    : QLabel(parent)
    , m_theme(theme)
    , m_role(role)
    , m_color(textStyle(role).color)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(fontFor(role, font()));
    connect(&m_theme, &config::ThemeManager::themeChanged, this, &TextLabel::applyTheme);
    applyTheme();
}

void TextLabel::setColor(TextColor color)
{
    m_color = color;
    applyTheme();
}

void TextLabel::setStrong(bool strong)
{
    // fontFor() sets the weight outright, so switching strong off works even from the label's
    // already strengthened font.
    setFont(strong ? strongFontFor(m_role, font()) : fontFor(m_role, font()));
}

void TextLabel::applyTheme()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, textColor(m_color, m_theme.current()));
    setPalette(p);
}

void TextLabel::setElidedText(const QString &text)
{
    m_elided = text;
    // Lets a layout make the label narrower than its text; otherwise the text's own width would
    // hold it open and nothing would be cut.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    setToolTip(plainToolTip(text));
    elide();
}

void TextLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void TextLabel::elide()
{
    // Cuts the stored full text, not the displayed one, so a label that widens regains its words.
    // Labels without elided text are left alone.
    if (m_elided)
        setText(fontMetrics().elidedText(*m_elided, Qt::ElideRight, std::max(0, width())));
}

} // namespace quenli::ui::kit
