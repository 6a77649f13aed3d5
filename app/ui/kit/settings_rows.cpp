/*
 * Provides the pieces of a settings screen: headings, dividers, and rows that toggle, open or
 * choose something. SwitchRow and ChoiceRow wrap a standard kind of control and separate values
 * set by code, which stay silent, from those picked by the user, which are signalled. Switch,
 * TapRow and the divider paint themselves from the current theme and repaint when it changes,
 * while ChoiceRow rebuilds a style sheet instead.
 */
#include "ui/kit/settings_rows.h"

#include "config/theme_manager.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/wheel_guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quenli::ui::kit {

QWidget *settingsSectionHeader(config::ThemeManager &theme, const QString &title, QWidget *parent)
{
    auto *label = new TextLabel(theme, TextRole::Section, title.toUpper(), parent);
    QFont f = label->font();
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(f);
    return label;
}

namespace {

class SectionDivider final : public QWidget {
public:
    SectionDivider(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        setFixedHeight(32);
        connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(config::withOpacity(m_theme.current().extension.borderBase, 0.2));
        // At the fixed height of 32, y is 16 - 0.5 = 15.5, the middle of pixel row 15.
        p.drawLine(QPointF(0, height() / 2.0 - 0.5), QPointF(width(), height() / 2.0 - 0.5));
    }

private:
    config::ThemeManager &m_theme;
};

// Starts hidden, and a hidden widget takes no room in a layout, so a row without an icon has its
// title at the left edge. The setIcon methods show it once they get a pixmap that is not null.
QLabel *iconLabel(QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setFixedSize(20, 20);
    icon->hide();
    return icon;
}

} // namespace

QWidget *settingsSectionDivider(config::ThemeManager &theme, QWidget *parent)
{
    return new SectionDivider(theme, parent);
}

Switch::Switch(config::ThemeManager &theme, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

QSize Switch::sizeHint() const
{
    return { 40, 22 };
}

void Switch::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In the 40 by 22 widget the track spans x 1 to 39 and y 2 to 20, 18 high. The knob is 18 - 4
    // = 14 wide and keeps 2 pixels from the track's edge: its left side is at 1 + 2 = 3 when off
    // and at 39 - 2 - 14 = 23 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? theme.extension.accent : config::withOpacity(theme.extension.mutedForeground, 0.45));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(isChecked() ? theme.onPrimary : theme.onSurface);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

SwitchRow::SwitchRow(config::ThemeManager &theme, const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
    , m_icon(iconLabel(this))
    , m_subtitle(new TextLabel(theme, TextRole::Small, subtitle, this))
    , m_switch(new Switch(theme, this))
{
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextLabel(theme, TextRole::Subtitle, title, this));
    m_subtitle->setColor(TextColor::Muted);
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // The clicked signal carries the new checked state and comes from real clicks and from
    // click(), but not from setChecked(), so setOn never reaches toggledByUser.
    connect(m_switch, &QAbstractButton::clicked, this, &SwitchRow::toggledByUser);
}

void SwitchRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString SwitchRow::subtitle() const
{
    return m_subtitle->text();
}

void SwitchRow::setIcon(const QPixmap &icon)
{
    m_icon->setPixmap(icon);
    m_icon->setVisible(!icon.isNull());
}

void SwitchRow::setOn(bool on)
{
    // Blocking also silences the toggled signal for anyone who connected to the switch through
    // toggle().
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(on);
}

bool SwitchRow::isOn() const
{
    return m_switch->isChecked();
}

void SwitchRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Going through click() makes a tap on the row count as the user's own toggle. A click on the
    // switch itself is consumed there, so it does not toggle twice. Releasing outside the row does
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_switch->click();
}

TapRow::TapRow(config::ThemeManager &theme, NavGlyph glyph, const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_glyph(glyph)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void TapRow::setSubtitle(const QString &subtitle)
{
    // The size hint depends only on whether there is a subtitle (48 or 64 high), so the layout is
    // asked to measure again only when that changes. Swapping one text for another needs just the
    // repaint.
    if (subtitle.isEmpty() != m_subtitle.isEmpty())
        updateGeometry();
    m_subtitle = subtitle;
    update();
}

QSize TapRow::sizeHint() const
{
    return { 240, m_subtitle.isEmpty() ? 48 : 64 };
}

void TapRow::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown())
        p.fillRect(rect(), config::withOpacity(theme.extension.mutedForeground, isDown() ? 0.16 : 0.08));
    paintNavGlyph(p, m_glyph, QRectF(16, (height() - 24) / 2.0, 24, 24), theme.extension.mutedForeground);
    // The text starts after a 16-pixel margin, the 24-pixel glyph and a gap of 16. At the hinted
    // width of 240 it gets 240 - 56 - 16 = 168 pixels; the lower bound of 0 covers a row narrower
    // than its margins.
    const int left = 56;
    const int width = std::max(0, this->width() - left - 16);
    const QFont titleFont = fontFor(TextRole::Subtitle, font());
    const QFont subtitleFont = fontFor(TextRole::Body, font());
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = m_subtitle.isEmpty() ? 0 : QFontMetrics(subtitleFont).height() + 2;
    // Centres the two lines as one block. With a title 18 high and a subtitle of 14 + 2 in a row
    // of 64, y is (64 - 18 - 16) / 2 = 15 and the subtitle starts at 15 + 18 + 2 = 35.
    int y = (height() - titleHeight - subtitleHeight) / 2;
    p.setFont(titleFont);
    p.setPen(textColor(TextColor::Normal, theme));
    p.drawText(QRect(left, y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, width));
    if (m_subtitle.isEmpty())
        return;
    y += titleHeight + 2;
    p.setFont(subtitleFont);
    p.setPen(textColor(TextColor::Muted, theme));
    p.drawText(QRect(left, y, width, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(subtitleFont).elidedText(m_subtitle, Qt::ElideRight, width));
}

ChoiceRow::ChoiceRow(config::ThemeManager &theme, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_icon(iconLabel(this))
    , m_list(new QComboBox(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(new TextLabel(theme, TextRole::Subtitle, title, this));
    // Bases the width hint on 12 characters rather than on the longest entry, so a long name
    // cannot widen the whole row.
    m_list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_list->setMinimumContentsLength(12);
    guardWheel(m_list);
    column->addWidget(m_list);
    row->addLayout(column, 1);
    // The style sheet holds fixed colour values, so it has to be written anew for each theme.
    // HexArgb keeps the alpha channel, which the half and quarter opacities need. The theme
    // manager is captured by reference and must outlive this row.
    const auto restyle = [this, &theme] {
        const config::Theme &t = theme.current();
        const auto css = [](const QColor &c) { return c.name(QColor::HexArgb); };
        m_list->setStyleSheet(
            QStringLiteral("QComboBox { background: transparent; color: %1; border: 1px solid %2; border-radius: 8px;"
                           " padding: 6px 10px; min-height: 20px; }"
                           "QComboBox:focus { border-color: %3; }"
                           "QComboBox QAbstractItemView { background: %4; color: %1; border: 1px solid %2;"
                           " selection-background-color: %5; outline: none; }")
                .arg(css(t.onSurface), css(config::withOpacity(t.extension.mutedForeground, 0.5)),
                    css(t.extension.accent), css(t.surface), css(config::withOpacity(t.extension.accent, 0.25))));
    };
    connect(&theme, &config::ThemeManager::themeChanged, this, restyle);
    // The signal only tells of later changes; this call applies the theme already in force.
    restyle();
    // Only the user's picks raise activated, and picking the entry already shown raises it too, so
    // the same value can be reported again.
    connect(m_list, &QComboBox::activated, this, [this](int at) {
        if (at >= 0 && at < m_choices.size())
            emit chosenByUser(m_choices.at(at).value);
    });
}

void ChoiceRow::setIcon(const QPixmap &icon)
{
    m_icon->setPixmap(icon);
    m_icon->setVisible(!icon.isNull());
}

void ChoiceRow::setChoices(const QList<Choice> &choices, const QString &selected)
{
    // List positions index m_choices directly, so both are replaced together here. Entries added
    // through list() would have no value behind them, which the range checks on reading allow for.
    m_choices = choices;
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    int current = 0;
    for (int i = 0; i < choices.size(); ++i) {
        m_list->addItem(choices.at(i).text);
        m_list->setItemData(i, choices.at(i).text, Qt::ToolTipRole);
        // The search does not stop at a match, so the last of several equal values wins: a, b, b
        // with b selected gives 2. With no match it stays 0.
        if (choices.at(i).value == selected)
            current = i;
    }
    m_list->setCurrentIndex(choices.isEmpty() ? -1 : current);
}

QString ChoiceRow::selected() const
{
    const int at = m_list->currentIndex();
    // When the wanted value was not offered, this returns the first entry's value, the one on
    // display. It is empty only when nothing is current or the stored value is itself empty.
    return at >= 0 && at < m_choices.size() ? m_choices.at(at).value : QString();
}

} // namespace quenli::ui::kit
