/*
 * Draws a floating row of action buttons and reports which one was clicked. The bar keeps the list
 * it last built from; setButtons turns a new list into BarButton children, each wired to emit
 * triggered with its own copy of the HoverButton behind it. Bar and buttons read their colours
 * from the theme while painting, so a theme change needs a repaint and no rebuild. The bar starts
 * hidden and does not show or place itself: that is left to its owner.
 */
#include "ui/messages/hover_actions_bar.h"

#include "config/theme_manager.h"
#include "ui/kit/emoji_text.h"
#include "ui/kit/nav_glyphs.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace quenli::ui::messages {

namespace {

constexpr int kButtonSide = 28;

// An empty result is a real answer: it tells the painting code to draw the button's emoji instead.
std::optional<kit::NavGlyph> glyphOf(RowAction action)
{
    switch (action) {
    case RowAction::MoreReactions:
        return kit::NavGlyph::AddReaction;
    case RowAction::Reply:
        return kit::NavGlyph::Reply;
    case RowAction::Edit:
        return kit::NavGlyph::Edit;
    case RowAction::Delete:
        return kit::NavGlyph::Trash;
    case RowAction::MoreEmojis:
        return kit::NavGlyph::Smiley;
    case RowAction::CloseBar:
        return kit::NavGlyph::Cross;
    default:
        return std::nullopt;
    }
}

/// One control: an emoji or a glyph, tinted under the pointer.
class BarButton final : public QToolButton {
public:
    BarButton(config::ThemeManager &theme, const HoverButton &button, QWidget *parent)
        : QToolButton(parent)
        , m_theme(theme)
        , m_button(button)
    {
        // The name is the key by which HoverActionsBar::button finds this control.
        setObjectName(button.name);
        setToolTip(button.tooltip);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
        setFixedSize(kButtonSide, kButtonSide);
        // Makes Qt repaint on enter and leave; without it the underMouse() tint could stay or fail
        // to appear.
        setAttribute(Qt::WA_Hover);
        if (button.action == RowAction::React)
            setText(button.emoji);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(config::withOpacity(theme.extension.mutedForeground, 0.15));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
        if (const auto glyph = glyphOf(m_button.action)) {
            const QColor color = m_button.action == RowAction::Delete ? theme.extension.errorForeground
                                                                      : theme.extension.mutedForeground;
            // A 16 pixel box with 6 pixels free on each side of the 28 pixel button.
            kit::paintNavGlyph(p, *glyph, QRectF(6, 6, kButtonSide - 12, kButtonSide - 12), color);
            return;
        }
        p.setFont(kit::emojiFont(font(), 16, m_button.emoji));
        p.setPen(theme.onSurface);
        p.drawText(rect(), Qt::AlignCenter, m_button.emoji);
    }

private:
    config::ThemeManager &m_theme;
    HoverButton m_button;
};

} // namespace

HoverActionsBar::HoverActionsBar(config::ThemeManager &theme, QWidget *parent)
    : QFrame(parent)
    , m_theme(theme)
{
    setObjectName(QStringLiteral("hoverBar"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(4, 2, 4, 2);
    line->setSpacing(0);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    // An explicit hide also keeps the bar hidden when its parent is shown later.
    hide();
}

void HoverActionsBar::setButtons(const QList<HoverButton> &buttons)
{
    // An equal list keeps the present widgets, and with them any press in progress.
    if (buttons == m_buttons)
        return;
    m_buttons = buttons;
    auto *line = static_cast<QHBoxLayout *>(layout());
    while (QLayoutItem *item = line->takeAt(0)) {
        // The clicked button may be the one asking for new buttons: it goes later.
        if (QWidget *old = item->widget()) {
            // The old widget stays a child until the event loop deletes it. Without a name it
            // cannot be found by button() in place of a new one, say when both lists hold
            // "hover.reply".
            old->setObjectName(QString());
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (const HoverButton &button : buttons) {
        auto *control = new BarButton(m_theme, button, this);
        // The lambda holds a copy of the button, since the list may be replaced before the click.
        connect(control, &QToolButton::clicked, this, [this, button] { emit triggered(button); });
        line->addWidget(control);
        // Shown now, so that the bar measures them before it is placed.
        control->show();
    }
    // Lays out at once, so adjustSize works from the new buttons: three of them give 3 * 28 + 8 =
    // 92 by 28 + 4 = 32 pixels.
    line->activate();
    adjustSize();
}

QAbstractButton *HoverActionsBar::button(const QString &name) const
{
    return findChild<QAbstractButton *>(name, Qt::FindDirectChildrenOnly);
}

void HoverActionsBar::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(config::withOpacity(theme.extension.borderBase, 0.4), 1));
    p.setBrush(theme.surface);
    // The half-pixel inset centres the one-pixel pen inside the edge, so the border is not cut
    // off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace quenli::ui::messages
