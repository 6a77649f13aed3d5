/*
 * Paints the bar above an answer being written, with the close button as its only child widget.
 * setModel stores the author and content and asks for a repaint; paintEvent then measures, elides
 * and draws the texts by hand, reading the theme each time, so a theme change needs no more than
 * an update. resizeEvent keeps the button at the right edge, and the text width in paintEvent
 * reserves room for it from the same constants.
 */
#include "ui/messages/reply_preview.h"

#include "config/theme_manager.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/text_styles.h"

#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::messages {

namespace {

constexpr int kHeight = 48;
constexpr int kBar = 3;
// Leaves room for the accent bar and the reply mark, which spans x 14 to 30.
constexpr int kTextLeft = 40;
constexpr int kCloseSide = 24;

} // namespace

ReplyPreview::ReplyPreview(config::ThemeManager &theme, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    setObjectName(QStringLiteral("composer.reply"));
    auto *close = new kit::GlyphButton(theme, kit::NavGlyph::Cross, QStringLiteral("Cancel reply"), this);
    close->setObjectName(QStringLiteral("composer.replyClose"));
    // Clicking the button leaves the keyboard focus where it was.
    close->setFocusPolicy(Qt::NoFocus);
    close->setFixedSize(kCloseSide, kCloseSide);
    connect(close, &QToolButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    m_close = close;
    // QWidget::update has several overloads; qOverload<> picks the one without arguments.
    connect(&theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    setFixedHeight(kHeight);
}

void ReplyPreview::setModel(const ReplyBarModel &model)
{
    m_model = model;
    update();
}

// The whole title as one string. paintEvent draws it in two fonts and repeats the prefix literal,
// so both places must change together.
QString ReplyPreview::title() const
{
    return QStringLiteral("Replying to ") + m_model.authorName;
}

QSize ReplyPreview::sizeHint() const
{
    return { 320, kHeight };
}

void ReplyPreview::resizeEvent(QResizeEvent *)
{
    // At 320 x 48 the button lands at (288, 12), 8 px from the right edge.
    m_close->move(width() - kCloseSide - 8, (height() - kCloseSide) / 2);
}

void ReplyPreview::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(box, config::withOpacity(theme.extension.mutedForeground, 0.08));
    p.fillRect(QRect(0, 0, kBar, height()), theme.extension.accent);

    // The reply mark: a hooked arrow.
    const QRectF mark(14, height() / 2.0 - 8, 16, 16);
    QPen pen(theme.extension.mutedForeground, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath arrow;
    // At height 48 the mark is the square from (14, 16) to (30, 32): the shaft curves from (30,
    // 32) to the tip at (16, 21), and the head joins (20, 17) and (20, 25) to that tip.
    arrow.moveTo(mark.right(), mark.bottom());
    arrow.cubicTo(mark.right(), mark.center().y(), mark.center().x(), mark.top() + 5, mark.left() + 2, mark.top() + 5);
    arrow.moveTo(mark.left() + 6, mark.top() + 1);
    arrow.lineTo(mark.left() + 2, mark.top() + 5);
    arrow.lineTo(mark.left() + 6, mark.top() + 9);
    p.drawPath(arrow);

    // A width of 320 leaves 240, so text ends at x 280, 8 px before the button.
    const int textWidth = width() - kTextLeft - kCloseSide - 16;
    const bool withContent = m_model.content && !m_model.content->isEmpty();
    QFont titleFont = kit::fontFor(kit::TextRole::Small, font());
    p.setFont(titleFont);
    p.setPen(kit::textColor(kit::TextColor::Muted, theme));
    const QFontMetrics titleMetrics(titleFont);
    // With content the title moves up to make room for a second line; alone it is centred, at y 16
    // for a font 16 high.
    const int titleTop = withContent ? 6 : (height() - titleMetrics.height()) / 2;
    const QString prefix = QStringLiteral("Replying to ");
    p.drawText(QRect(kTextLeft, titleTop, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(prefix, Qt::ElideRight, textWidth));
    // The author starts where the full prefix ends. In a narrow bar the rest can be negative,
    // hence the clamp to 0 below.
    const int prefixWidth = titleMetrics.horizontalAdvance(prefix);
    QFont strong = kit::strongFontFor(kit::TextRole::Small, font());
    p.setFont(strong);
    p.setPen(kit::textColor(kit::TextColor::Normal, theme));
    p.drawText(QRect(kTextLeft + prefixWidth, titleTop, std::max(0, textWidth - prefixWidth), titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(strong).elidedText(m_model.authorName, Qt::ElideRight, std::max(0, textWidth - prefixWidth)));
    if (withContent) {
        QFont body = kit::fontFor(kit::TextRole::Small, font());
        p.setFont(body);
        p.setPen(kit::textColor(kit::TextColor::Muted, theme));
        const QFontMetrics metrics(body);
        QString line = *m_model.content;
        // Line breaks become spaces so that the content stays on one line and words on either side
        // stay apart.
        line.replace(u'\n', u' ');
        p.drawText(QRect(kTextLeft, titleTop + titleMetrics.height() + 2, textWidth, metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(line, Qt::ElideRight, textWidth));
    }
}

} // namespace quenli::ui::messages
