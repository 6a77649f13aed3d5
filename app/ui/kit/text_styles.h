#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

#include <optional>

namespace quenli::config {
struct Theme;
class ThemeManager;
} // namespace quenli::config

namespace quenli::ui::kit {

/// `text` as a tool tip shows it as typed: tool tips read anything that
/// starts like markup as rich text, and names come from other users.
QString plainToolTip(const QString &text);

/// Where a text takes its colour from in the theme. Secondary text stands
/// back from normal text yet reads more strongly than muted text.
enum class TextColor { Normal, Secondary, Muted, Accent, Error, OnAccent };

/// The client's type scale. Sizes are pixels everywhere: a size in points
/// would grow with the screen's dots per inch and no longer match the rest.
enum class TextRole {
    Logo, ///< 32, bold: the sign-in page's name
    ScreenTitle, ///< 20, bold: a call's or a channel's name in the content
    Lead, ///< 16: a sentence standing alone on a page
    PanelTitle, ///< 15, bold: a panel's or the header's title
    Subtitle, ///< 14: under a page's title
    Body, ///< 13: messages, notices, banner titles (with Strong)
    Small, ///< 12: banner content, bars
    Section, ///< 11, demibold, muted: "ONLINE — 3", category names
    Caption, ///< 11, muted: times, "Incoming Call"
    Tiny, ///< 9: field errors and counters
};

struct TextStyle {
    int pixelSize = 13;
    QFont::Weight weight = QFont::Normal;
    TextColor color = TextColor::Normal;
    bool operator==(const TextStyle &) const = default;
};

TextStyle textStyle(TextRole role);
/// `base` (the widget's family) at the role's size and weight.
QFont fontFor(TextRole role, QFont base);
/// The same, a stronger weight (a name beside a time, a banner's title).
QFont strongFontFor(TextRole role, QFont base);
QColor textColor(TextColor color, const config::Theme &theme);
/// `base` at a size and weight of its own, for painted parts no role covers.
QFont sizedFont(QFont base, int pixels, QFont::Weight weight = QFont::Normal);

/// A plain-text label in a text role that follows the theme: what users,
/// extensions and the backend write is never read as markup.
class TextLabel final : public QLabel {
    Q_OBJECT
public:
    TextLabel(config::ThemeManager &theme, TextRole role, const QString &text = {}, QWidget *parent = nullptr);

    void setColor(TextColor color);
    void setStrong(bool strong);
    /// Shows `text` on one line, cut with an ellipsis to the label's width.
    void setElidedText(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyTheme();
    void elide();

    std::optional<QString> m_elided;

    config::ThemeManager &m_theme;
    TextRole m_role;
    TextColor m_color;
};

} // namespace quenli::ui::kit
