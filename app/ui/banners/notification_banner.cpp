/*
 * Draws one banner card and runs its life from slide in to slide out. The constructor starts the
 * slide and the visible timer; the timer, the close icon, an upward fling and a click all lead to
 * dismiss(), which runs the same animation back to 0 and reports when it finishes. place() turns
 * the animation's value into a position and runs again when the parent is resized. Presses and
 * moves collect timed samples, from which the release tells a click from a fling.
 */
#include "ui/banners/notification_banner.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/drop_shadow.h"
#include "ui/kit/text_styles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quenli::ui::banners {

/// The 16-pixel close icon.
class CloseGlyph final : public QAbstractButton {
public:
    CloseGlyph(config::ThemeManager &theme, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
    {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        // A click on the icon leaves the keyboard focus where it was, for instance in a text
        // field.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Close"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_theme.current().extension.mutedForeground, 1.6, Qt::SolidLine, Qt::RoundCap));
        // The cross covers 10 x 10 in the middle of the 24 x 24 click area, from 7 to 17 both
        // ways.
        const QRectF glyph(width() / 2.0 - 5, height() / 2.0 - 5, 10, 10);
        p.drawLine(glyph.topLeft(), glyph.bottomRight());
        p.drawLine(glyph.topRight(), glyph.bottomLeft());
    }

private:
    config::ThemeManager &m_theme;
};

NotificationBanner::NotificationBanner(providers::NotificationBannerData data, std::function<void()> onTap,
    std::function<void()> onDismissed, config::ThemeManager &theme, const core::Timings &timings, QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(data))
    , m_onTap(std::move(onTap))
    , m_onDismissed(std::move(onDismissed))
    , m_theme(theme)
    , m_title(new QLabel(this))
    , m_content(new QLabel(this))
    , m_avatar(new kit::Avatar(theme, this))
    , m_close(new CloseGlyph(theme, this))
    , m_slide(new QVariantAnimation(this))
    , m_visible(new QTimer(this))
{
    setObjectName(QStringLiteral("banner"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(kWidth);
    m_title->setObjectName(QStringLiteral("banner.title"));
    m_content->setObjectName(QStringLiteral("banner.content"));
    m_close->setObjectName(QStringLiteral("banner.close"));
    for (QLabel *label : { m_title, m_content }) {
        // Without this, QLabel would guess the format and could render markup in a title or
        // message as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(0);
        // The label's own text width is ignored, so a long text cannot push the close icon out of
        // the fixed-width card.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Presses on the texts go through to the card, which handles clicks and drags itself.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_avatar->setRadius(16);
    m_avatar->setName(m_data.title.trimmed());
    m_title->setFont(kit::strongFontFor(kit::TextRole::Body, m_title->font()));
    m_content->setFont(kit::fontFor(kit::TextRole::Small, m_content->font()));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_content);
    row->addLayout(texts, 1);
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    kit::addDropShadow(this, 24, 4, 90);

    connect(m_close, &QAbstractButton::clicked, this, &NotificationBanner::dismiss);
    m_slide->setDuration(int(timings.bannerSlide.count()));
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { place(v.toDouble()); });
    // The slide in ends here too; m_leaving tells the two apart, so only the slide out reports.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        if (m_leaving && m_onDismissed)
            m_onDismissed();
    });
    m_visible->setObjectName(QStringLiteral("banner.timer"));
    m_visible->setSingleShot(true);
    m_visible->setInterval(timings.bannerVisible);
    connect(m_visible, &QTimer::timeout, this, &NotificationBanner::dismiss);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, &NotificationBanner::applyTheme);

    // Fills the labels. This has to follow the font setup, as the texts are measured with those
    // fonts, and come before adjustSize(), which takes the card's height from them.
    setData(m_data);
    applyTheme();
    adjustSize();
    // No layout positions the card in its parent, so eventFilter() watches for resizes. The parent
    // must not be null.
    parent->installEventFilter(this);
    // Moved to the start of the slide before show(), so the card does not appear elsewhere first.
    place(0.0);
    show();
    raise();
    m_slide->start();
    // Started together with the slide, so the visible time includes the slide in.
    m_visible->start();
}

// Deleting a card reports nothing: stop() does not emit finished(), so m_onDismissed runs only
// after a complete slide out.
NotificationBanner::~NotificationBanner()
{
    m_visible->stop();
    m_slide->stop();
}

void NotificationBanner::setData(providers::NotificationBannerData data)
{
    m_data = std::move(data);
    const QFontMetrics titleMetrics(m_title->font());
    // One line each, cut with an ellipsis at the width they get.
    const int textWidth = kWidth - 12 - 32 - 12 - 12 - 24 - 8;
    // textWidth is what the row leaves over: 380 less the margins of 12 and 8, the avatar's 32,
    // two gaps of 12 and the close icon's 24, which is 280. It has to change along with the
    // constructor's layout numbers.
    m_title->setText(titleMetrics.elidedText(m_data.title, Qt::ElideRight, textWidth));
    // A line break would make the label, and so the card, taller.
    const QString oneLine = QString(m_data.content).replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_content->setText(QFontMetrics(m_content->font()).elidedText(oneLine, Qt::ElideRight, textWidth));
}

void NotificationBanner::dismiss()
{
    if (m_leaving)
        return;
    m_visible->stop();
    // Read before the start and end values change, since those determine the current value.
    const double shown = m_slide->currentValue().toDouble();
    m_slide->stop();
    m_leaving = true;
    // Back the way it came, from wherever the slide in had got to.
    m_slide->setEasingCurve(QEasingCurve::InCubic);
    m_slide->setStartValue(shown);
    m_slide->setEndValue(0.0);
    // Scaled to the way left to go: a 300 ms slide caught at 0.5 goes back in 150 ms. The minimum
    // of 1 keeps the duration above zero when the slide in has barely begun.
    m_slide->setDuration(std::max(1, int(m_slide->duration() * shown)));
    m_slide->start();
}

void NotificationBanner::place(double shown)
{
    if (!parentWidget())
        return;
    const int x = (parentWidget()->width() - width()) / 2;
    // At 0 the card sits its own height above the resting place, at 1 on it. With a height of 52,
    // y goes from 32 - 52 = -20 through 6 at the halfway value to 32.
    const int y = kTopOffset - int(std::lround((1.0 - shown) * height()));
    move(x, y);
}

bool NotificationBanner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place(m_slide->currentValue().toDouble());
    // The resize is only observed; the parent still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

// Times count in milliseconds from the press. Old samples go, but two stay whatever their age, so
// a slow drag can still be measured: of samples at 0, 50, 120 and 180, those at 120 and 180 are
// left.
void NotificationBanner::recordDrag(QPointF position)
{
    const qint64 now = m_clock.elapsed();
    m_samples.append({ now, position.y() });
    // The velocity is read over the last tenth of a second.
    while (m_samples.size() > 2 && now - m_samples.first().first > 100)
        m_samples.removeFirst();
}

void NotificationBanner::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_leaving)
        return;
    m_pressed = true;
    m_dragging = false;
    // Global coordinates, because the card may still be sliding under the pointer and local ones
    // would mix its movement in.
    m_pressAt = event->globalPosition();
    m_clock.start();
    m_samples.clear();
    recordDrag(m_pressAt);
}

void NotificationBanner::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    recordDrag(event->globalPosition());
    // Once set, this stays until the next press: dragging back to the start does not make a click
    // of it.
    if ((event->globalPosition() - m_pressAt).manhattanLength() >= QApplication::startDragDistance())
        m_dragging = true;
}

void NotificationBanner::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    recordDrag(event->globalPosition());
    if (m_dragging) {
        const auto first = m_samples.first();
        const auto last = m_samples.last();
        // At least 1 ms, so that samples with equal times do not divide by zero.
        const double seconds = std::max<qint64>(1, last.first - first.first) / 1000.0;
        // y grows downwards, so an upward fling is negative: from 200 to 180 in 50 ms gives -20 /
        // 0.05 = -400, past the limit of -100. A slower or downward drag leaves the card and its
        // timer as they were.
        const double velocity = (last.second - first.second) / seconds;
        if (velocity < -kFlingSpeed)
            dismiss();
        return;
    }
    // As with a button, letting go outside the card cancels the click.
    if (m_leaving || !rect().contains(event->position().toPoint()))
        return;
    m_visible->stop();
    // The tap callback may lead to this card being deleted, so dismiss() is called only if it
    // still exists.
    QPointer<NotificationBanner> guard(this);
    if (m_onTap)
        m_onTap();
    if (guard)
        dismiss();
}

void NotificationBanner::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(config::withOpacity(theme.extension.borderBase, 0.2), 1));
    p.setBrush(theme.extension.panelBackground);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// The labels take their text colours from palettes, which must be set again for each theme; the
// card's own colours are read in paintEvent(), so update() is enough for them.
void NotificationBanner::applyTheme()
{
    const config::Theme &theme = m_theme.current();
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, theme.onSurface);
    m_title->setPalette(title);
    QPalette content = m_content->palette();
    content.setColor(QPalette::WindowText, theme.extension.mutedForeground);
    m_content->setPalette(content);
    update();
}

} // namespace quenli::ui::banners
