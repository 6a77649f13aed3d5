#include "ui/voice/auto_hide_call_controls.h"

#include "ui/kit/overlay_layer.h"
#include "ui/voice/call_control_bar.h"

#include <QChildEvent>
#include <QGraphicsOpacityEffect>

namespace quenli::ui::voice {

AutoHideCallControls::AutoHideCallControls(
    QWidget *content, CallControlBar *bar, AutoHideTimings timings, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_bar(bar)
    , m_opacity(new QGraphicsOpacityEffect(bar))
    , m_timings(timings)
{
    setObjectName(QStringLiteral("autoHideControls"));
    content->setParent(this);
    bar->setParent(this);
    bar->setGraphicsEffect(m_opacity);
    bar->raise();
    m_hideTimer.setParent(this);
    m_hideTimer.setObjectName(QStringLiteral("autoHideControls.hideTimer"));
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(m_timings.hideAfter);
    connect(&m_hideTimer, &QTimer::timeout, this, &AutoHideCallControls::hideWhenIdle);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // A modal opened over a running fade: its end is all anyone could see.
        if (coveredByModal()) {
            m_animation.stop();
            apply(m_target);
            return;
        }
        apply(v.toDouble());
    });
    // Children take the mouse's events before this widget could see them.
    follow(this);
    apply(1);
    scheduleHide();
}

void AutoHideCallControls::follow(QObject *object)
{
    object->installEventFilter(this);
    if (auto *widget = qobject_cast<QWidget *>(object))
        widget->setMouseTracking(true);
    for (QObject *child : object->children()) {
        if (child->isWidgetType())
            follow(child);
    }
}

bool AutoHideCallControls::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        showControls();
        scheduleHide();
        break;
    case QEvent::Leave:
        hideControls();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool AutoHideCallControls::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            follow(child);
        break;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        onMouseActivity();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void AutoHideCallControls::resizeEvent(QResizeEvent *)
{
    m_content->setGeometry(rect());
    apply(m_shown);
}

void AutoHideCallControls::onMouseActivity()
{
    showControls();
    scheduleHide();
}

void AutoHideCallControls::showControls()
{
    if (m_target == 1 && (m_animation.state() == QAbstractAnimation::Running || m_shown == 1))
        return;
    animateTo(1);
}

void AutoHideCallControls::hideControls()
{
    m_hideTimer.stop();
    animateTo(0);
}

void AutoHideCallControls::hideWhenIdle()
{
    // A pointer resting on the controls is about to use them.
    if (m_bar->underMouse()) {
        scheduleHide();
        return;
    }
    animateTo(0);
}

void AutoHideCallControls::scheduleHide()
{
    m_hideTimer.start();
}

void AutoHideCallControls::animateTo(double target)
{
    m_target = target;
    m_animation.stop();
    // Under a modal's dim a fade would repaint every button each frame for
    // a change nobody can see.
    if (m_timings.fade.count() <= 0 || m_shown == target || coveredByModal()) {
        apply(target);
        return;
    }
    m_animation.setDuration(int(m_timings.fade.count()));
    m_animation.setStartValue(m_shown);
    m_animation.setEndValue(target);
    m_animation.start();
}

bool AutoHideCallControls::coveredByModal()
{
    const kit::OverlayLayer *layer = kit::overlayLayerFor(this);
    return layer && layer->top();
}

void AutoHideCallControls::apply(double value)
{
    m_shown = value;
    const int h = CallControlBar::kHeight;
    // From 30 % of its height below its place, up to its place; wholly
    // faded it waits at its place, where its buttons are clicked.
    const int drop = value == 0 ? 0 : int(std::lround((1 - value) * 0.3 * h));
    m_bar->setGeometry(0, height() - h + drop, width(), h);
    m_opacity->setOpacity(value);
    // Hidden, the strip lets the pointer through to the content but its
    // buttons still take it (and the press shows them again).
    if (value == 0) {
        m_masked = true;
        m_bar->setMask(m_bar->buttonArea());
    } else if (m_masked) {
        m_masked = false;
        m_bar->clearMask();
    }
}

} // namespace quenli::ui::voice
