/*
 * Shows short messages as bars at the foot of a page, fading them in and, after a set time, out. A
 * new message sends the current bar away first, so two can overlap during the fade. Each bar is a
 * child of the page, found again by object name when the page resizes. The free functions find a
 * host for any widget, so callers need not hold one.
 */
#include "ui/kit/snack_bar_host.h"

#include "config/theme_manager.h"
#include "utils/friendly_error.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace quenli::ui::kit {

namespace {

constexpr int kFadeMs = 150;
constexpr int kMaxWidth = 560;
constexpr int kMargin = 16;

// Needs the opacity effect that show() installs; without it neither the animation nor the callback
// runs. No start value is set, so a bar dismissed halfway through its fade-in fades out from the
// opacity it has reached. The animation belongs to the bar and dies with it.
void fade(QWidget *bar, double to, std::function<void()> then = {})
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(bar->graphicsEffect());
    if (!effect)
        return;
    auto *animation = new QPropertyAnimation(effect, "opacity", bar);
    animation->setDuration(kFadeMs);
    animation->setEndValue(to);
    if (then)
        QObject::connect(animation, &QPropertyAnimation::finished, bar, std::move(then));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

SnackBarHost::SnackBarHost(QWidget *page, config::ThemeManager &theme, std::chrono::milliseconds duration)
    : QObject(page)
    , m_page(page)
    , m_theme(theme)
    , m_duration(duration)
{
    page->installEventFilter(this);
}

void SnackBarHost::show(const QString &message)
{
    if (m_current)
        dismiss(m_current);
    const auto &theme = m_theme.current();
    auto *bar = new QWidget(m_page);
    bar->setObjectName(QStringLiteral("snackBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#snackBar { background: %1; border-radius: %2px; }")
                           .arg(theme.snackBarBackground.name(QColor::HexArgb))
                           .arg(theme.snackBarRadius));
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(16, 14, 16, 14);
    auto *text = new QLabel(bar);
    text->setObjectName(QStringLiteral("snackBar.text"));
    // Markup in a message is shown literally instead of being rendered.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setText(message);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, theme.snackBarText);
    text->setPalette(palette);
    QFont f = text->font();
    f.setPixelSize(14);
    text->setFont(f);
    column->addWidget(text);
    auto *effect = new QGraphicsOpacityEffect(bar);
    // Fully transparent before it is first shown, so the bar does not flash ahead of the fade.
    effect->setOpacity(0);
    bar->setGraphicsEffect(effect);
    m_current = bar;
    place(bar);
    bar->show();
    bar->raise();
    fade(bar, 1);
    QPointer<QWidget> guard(bar);
    // With the bar as context, the timer lapses if the bar is deleted first. If the bar is merely
    // on its way out, dismiss() ignores the second call.
    QTimer::singleShot(m_duration, bar, [this, guard] {
        if (guard)
            dismiss(guard);
    });
}

QString SnackBarHost::currentText() const
{
    if (!m_current)
        return {};
    auto *text = m_current->findChild<QLabel *>(QStringLiteral("snackBar.text"));
    return text ? text->text() : QString();
}

int SnackBarHost::barCount() const
{
    return int(m_page->findChildren<QWidget *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly).size());
}

void SnackBarHost::dismiss(QWidget *bar)
{
    if (bar->property("leaving").toBool())
        return;
    bar->setProperty("leaving", true);
    // Cleared at once, so currentText() is empty while barCount() still counts the fading bar.
    if (m_current == bar)
        m_current = nullptr;
    fade(bar, 0, [bar] { bar->deleteLater(); });
}

void SnackBarHost::place(QWidget *bar) const
{
    // A page 1000 wide gives min(560, 968) = 560 at x 220; one 400 wide gives 368 at x 16.
    const int width = std::min(kMaxWidth, std::max(0, m_page->width() - 2 * kMargin));
    // Wrapped text grows taller as the bar narrows, so the height is asked for this width; the
    // size hint serves when the layout gives none.
    const int height = bar->heightForWidth(width) > 0 ? bar->heightForWidth(width) : bar->sizeHint().height();
    bar->setGeometry((m_page->width() - width) / 2, m_page->height() - height - kMargin, width, height);
}

bool SnackBarHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::Resize) {
        // Bars that are fading out are moved too. The event is passed on, so the page still
        // handles its resize.
        for (QWidget *bar : m_page->findChildren<QWidget *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly))
            place(bar);
    }
    return QObject::eventFilter(watched, event);
}

void showQuenliSnackBar(QWidget *context, const QString &message)
{
    if (!context)
        return;
    // A host with the root name anywhere in the window wins. Otherwise the walk goes up from the
    // context to the nearest widget with a host as direct child; if there is none, the message is
    // dropped.
    SnackBarHost *host = context->window()->findChild<SnackBarHost *>(SnackBarHost::kRootName);
    for (QWidget *w = context; !host && w; w = w->parentWidget())
        host = w->findChild<SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly);
    if (host)
        host->show(message);
}

void reportFailure(const QPointer<QWidget> &shown, std::exception_ptr failure)
{
    // The pointer is null once the widget has been destroyed, and a failure arriving after that is
    // not reported.
    if (shown)
        showQuenliSnackBar(shown, utils::friendlyError(failure));
}

} // namespace quenli::ui::kit
