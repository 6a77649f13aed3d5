/*
 * Provides the hand-painted rows and the small text editor of the profile editor. The rows read
 * the current theme at each paint and repaint when it changes, so they store no theme colours. The
 * privacy selector owns one row per privacy level and keeps their marks in step with its own value
 * before it reports a tap. The text editor reacts to two signals: a text change trims the content
 * to its limit, and a change of the document's size adjusts the height.
 */
#include "ui/settings/profile_rows.h"

#include "config/theme_manager.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/text_styles.h"
#include "ui/settings/settings_icons.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quenli::ui::settings {

namespace {

// "Private" is returned after the switch, so a value outside the enum also gets the most
// restrictive title. With no default case, the compiler can warn when a new level is not handled.
QString titleOf(models::ProfilePrivacy privacy)
{
    switch (privacy) {
    case models::ProfilePrivacy::Public:
        return QStringLiteral("Public");
    case models::ProfilePrivacy::FriendsOnly:
        return QStringLiteral("Friends Only");
    case models::ProfilePrivacy::Private:
        break;
    }
    return QStringLiteral("Private");
}

void paintPrivacyIcon(QPainter &p, models::ProfilePrivacy privacy, const QRectF &box, const QColor &color)
{
    switch (privacy) {
    case models::ProfilePrivacy::Public:
        paintSettingsIcon(p, SettingsIcon::Globe, box, color);
        return;
    case models::ProfilePrivacy::FriendsOnly:
        kit::paintNavGlyph(p, kit::NavGlyph::People, box, color);
        return;
    case models::ProfilePrivacy::Private:
        kit::paintNavGlyph(p, kit::NavGlyph::Lock, box, color);
        return;
    }
}

// Writes a colour for a style sheet, with alpha as a fraction of three decimals: half opacity
// becomes 0.500. `arg` without the L flag ignores the locale, so the separator is a point
// everywhere.
QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

// Used both for the style sheet's vertical padding and for the height in `fitHeight`, so a change
// here moves both.
constexpr int kFieldPadding = 8;

} // namespace

PrivacyRow::PrivacyRow(config::ThemeManager &theme, models::ProfilePrivacy privacy, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_privacy(privacy)
{
    setObjectName(QStringLiteral("profile.privacy.") + models::storedName(privacy));
    // The title is kept as the button's text, which `paintEvent` draws.
    setText(titleOf(privacy));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // `update` has several overloads; `qOverload<>` picks the one without arguments.
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

QString PrivacyRow::description() const
{
    switch (m_privacy) {
    case models::ProfilePrivacy::Public:
        return QStringLiteral("Anyone can see your full profile");
    case models::ProfilePrivacy::FriendsOnly:
        return QStringLiteral("Only friends can see your full profile");
    case models::ProfilePrivacy::Private:
        break;
    }
    return QStringLiteral("Only your username is visible to others");
}

// The selector calls this on all its rows at each tap; the early return limits the repaint to rows
// whose mark changes, such as two when going from "Public" to "Private".
void PrivacyRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize PrivacyRow::sizeHint() const
{
    return { 320, 48 };
}

void PrivacyRow::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor muted = theme.extension.mutedForeground;
    const QColor accent = theme.extension.accent;
    // Selection wins over hover: a selected row keeps its accent tint under the pointer.
    if (m_selected || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(config::withOpacity(m_selected ? accent : muted, m_selected ? 0.1 : 0.06));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    paintPrivacyIcon(p, m_privacy, QRectF(12, (height() - 16) / 2.0, 16, 16), muted);
    const int left = 40;
    const int right = 40;
    // The 40 pixels on the left hold the icon (12 to 28) and a gap; those on the right hold the
    // check mark, which starts 28 from the edge. A row 320 wide leaves 240 for text, and a very
    // narrow one gives 0 rather than a negative width.
    const int width = std::max(0, this->width() - left - right);
    QFont titleFont = font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    QFont descriptionFont = font();
    descriptionFont.setPixelSize(11);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics descriptionMetrics(descriptionFont);
    // Centres both lines as one block with a gap of 2. With a height of 48 and lines of 16 and 14,
    // the title starts at (48 - 16 - 14 - 2) / 2 = 8 and the description at 8 + 16 + 2 = 26.
    int y = (height() - titleMetrics.height() - descriptionMetrics.height() - 2) / 2;
    p.setFont(titleFont);
    p.setPen(accent);
    p.drawText(QRect(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(text(), Qt::ElideRight, width));
    y += titleMetrics.height() + 2;
    p.setFont(descriptionFont);
    p.setPen(muted);
    p.drawText(QRect(left, y, width, descriptionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        descriptionMetrics.elidedText(description(), Qt::ElideRight, width));
    if (m_selected)
        kit::paintNavGlyph(p, kit::NavGlyph::Check, QRectF(this->width() - 28, (height() - 16) / 2.0, 16, 16), accent);
}

PrivacySelector::PrivacySelector(config::ThemeManager &theme, models::ProfilePrivacy initial, QWidget *parent)
    : QWidget(parent)
    , m_selected(initial)
{
    setObjectName(QStringLiteral("profile.privacy"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The order of this list is the order on screen.
    for (models::ProfilePrivacy privacy :
        { models::ProfilePrivacy::Public, models::ProfilePrivacy::FriendsOnly, models::ProfilePrivacy::Private }) {
        auto *row = new PrivacyRow(theme, privacy, this);
        connect(row, &QAbstractButton::clicked, this, [this, privacy] {
            // The mark moves before the signal goes out, so a receiver that asks `selected()`
            // already gets the new level. A tap on the selected row is reported again.
            show(privacy);
            emit chosen(privacy);
        });
        column->addWidget(row);
        m_rows.append(row);
    }
    // New rows start unselected; this marks the initial one without emitting `chosen`.
    show(initial);
}

// The one place that changes the value and the marks together, so at most one row is marked. Its
// name hides `QWidget::show()`, so code holding a `PrivacySelector` must use `setVisible(true)`
// instead.
void PrivacySelector::show(models::ProfilePrivacy privacy)
{
    m_selected = privacy;
    for (PrivacyRow *row : std::as_const(m_rows))
        row->setSelected(row->privacy() == privacy);
}

ProfileTile::ProfileTile(
    config::ThemeManager &theme, Painter icon, const QString &label, std::optional<QColor> color, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_icon(std::move(icon))
    , m_color(color)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

// The accent is looked up at each call, so a tile without its own colour follows a theme change,
// while a given colour stays fixed.
QColor ProfileTile::color() const
{
    return m_color.value_or(m_theme.current().extension.accent);
}

QSize ProfileTile::sizeHint() const
{
    return { 320, 44 };
}

void ProfileTile::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A press is stronger than hover and also shows without the pointer, as when the space bar
    // holds the button down.
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(config::withOpacity(theme.extension.mutedForeground, isDown() ? 0.14 : 0.07));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QColor ink = color();
    // Calling an empty `std::function` would throw, so a tile without an icon skips this; its
    // label still starts at 42.
    if (m_icon)
        m_icon(p, QRectF(12, (height() - 18) / 2.0, 18, 18), ink);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(ink);
    const int left = 42;
    p.drawText(QRect(left, 0, std::max(0, width() - left - 12), height()), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(f).elidedText(text(), Qt::ElideRight, std::max(0, width() - left - 12)));
}

ShortTextEdit::ShortTextEdit(config::ThemeManager &theme, const QString &hint, utils::TextLimit limit, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_theme(theme)
    , m_limit(limit)
{
    setPlaceholderText(hint);
    // Tab moves on to the next field instead of inserting a tab character.
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    // Runs for every change, including `setPlainText` from outside, so a starting text is held to
    // the limit too.
    connect(this, &QPlainTextEdit::textChanged, this, &ShortTextEdit::clip);
    // The line count changes with the text and with the width it wraps in.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &ShortTextEdit::fitHeight);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, &ShortTextEdit::applyTheme);
    // The signals above report only later changes, so the starting look and height are set here.
    applyTheme();
    fitHeight();
}

void ShortTextEdit::clip()
{
    const QString text = toPlainText();
    // Typing and pasting beyond the limit keep what fits; the cursor stays after it.
    const utils::FieldText kept = utils::keptWithinLimit(m_kept, { text, textCursor().position() }, m_limit);
    // Stored even when nothing was cut, because the next edit is compared with this text.
    m_kept = kept.text;
    if (kept.text == text)
        return;
    // Replacing the text would emit `textChanged` and enter `clip` again. Only this widget's
    // signals are blocked; the document layout is another object, so the height still follows.
    const QSignalBlocker quiet(this);
    setPlainText(kept.text);
    // `setPlainText` puts the cursor at the start. `textCursor` returns a copy, so the new
    // position counts only after `setTextCursor`.
    QTextCursor cursor = textCursor();
    cursor.setPosition(kept.cursor);
    setTextCursor(cursor);
}

void ShortTextEdit::fitHeight()
{
    // The layout of a plain text edit gives its height in lines, not pixels. An empty field counts
    // as one line, and five lines are still shown as two.
    const int lines = std::clamp(int(document()->documentLayout()->documentSize().height()), 1, 2);
    // With a line spacing of 17, a document margin of 4 and a frame of 1, one line gives 17 + 16 +
    // 8 + 2 = 43 and two give 60.
    const int height = lines * fontMetrics().lineSpacing() + 2 * kFieldPadding + 2 * int(document()->documentMargin())
        + 2 * frameWidth();
    setFixedHeight(std::max(40, height));
}

void ShortTextEdit::applyTheme()
{
    const auto &theme = m_theme.current();
    // The first `arg` fills %1 to %3 in one pass, %3 in both its places; the second then fills %4,
    // here 8 - 4 = 4.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: 1px solid %2;"
                                 " border-radius: 8px; padding: %4px 8px; selection-background-color: %3; }"
                                 "QPlainTextEdit:focus { border: 2px solid %3; }")
                      .arg(css(theme.onSurface), css(config::withOpacity(theme.extension.mutedForeground, 0.5)),
                          css(theme.extension.accent))
                      .arg(kFieldPadding - 4));
    // The style sheet sets no placeholder colour, so it goes through the palette.
    QPalette p = palette();
    p.setColor(QPalette::PlaceholderText, config::withOpacity(theme.extension.mutedForeground, 0.4));
    setPalette(p);
}

} // namespace quenli::ui::settings
