/*
 * Follows focus and pointer events of the whole application and keeps at most one ring widget, a
 * child of the control it marks. The ring's parent is the record of the current target, so no
 * second pointer has to be kept in step. The ring in turn filters its parent's events to stay the
 * same size and on top.
 */
#include "ui/kit/focus_ring.h"

#include "config/theme_manager.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

namespace quenli::ui::kit {

namespace {

constexpr int kDefaultRadius = 6;
constexpr double kWidth = 2.0;

/// Drawn over its parent, the focused control, taking no input.
class RingWidget final : public QWidget {
public:
    RingWidget(config::ThemeManager &theme, QWidget *target)
        : QWidget(target)
        , m_theme(theme)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // Resizes of the parent are not reported to its children, so the ring has to listen for
        // them.
        target->installEventFilter(this);
        follow();
        connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A child added later would lie above the ring, so that event also raises it again.
        if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
            follow();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_theme.current().extension.accent, kWidth));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so moving in by half its width keeps the whole stroke
        // inside the widget.
        const QRectF box = QRectF(rect()).adjusted(kWidth / 2, kWidth / 2, -kWidth / 2, -kWidth / 2);
        const QVariant asked = parentWidget()->property("focusRadius");
        // Capped at half the height: a control 32 high leaves a box of 30, so a "focusRadius" of
        // 99 draws as 15, a pill.
        const double radius = std::min(asked.isValid() ? asked.toDouble() : kDefaultRadius, box.height() / 2);
        p.drawRoundedRect(box, radius, radius);
    }

private:
    void follow()
    {
        setGeometry(parentWidget()->rect());
        raise();
    }

    config::ThemeManager &m_theme;
};

} // namespace

FocusRing::FocusRing(config::ThemeManager &theme, QObject *parent)
    : QObject(parent)
    , m_theme(theme)
{
    qApp->installEventFilter(this);
}

FocusRing::~FocusRing()
{
    qApp->removeEventFilter(this);
    hideRing();
}

QWidget *FocusRing::target() const
{
    return m_ring ? m_ring->parentWidget() : nullptr;
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
            showOn(widget);
        else if (widget != target())
            hideRing();
        break;
    }
    case QEvent::FocusOut:
        if (watched == target())
            hideRing();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        hideRing();
        break;
    default:
        break;
    }
    // Events are just observed here and go on to their receivers.
    return false;
}

void FocusRing::showOn(QWidget *target)
{
    if (target == this->target())
        return;
    hideRing();
    m_ring = new RingWidget(m_theme, target);
    m_ring->show();
}

void FocusRing::hideRing()
{
    // The QPointer becomes null on deletion, also when the control takes the ring down with it, so
    // calling this without a ring does nothing.
    delete m_ring.data();
}

} // namespace quenli::ui::kit
