#include "ui/kit/wheel_guard.h"

#include <QEvent>
#include <QWidget>

namespace quenli::ui::kit {

namespace {

class WheelGuard final : public QObject {
public:
    explicit WheelGuard(QWidget *control)
        : QObject(control)
        , m_control(control)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_control || event->type() != QEvent::Wheel || m_control->hasFocus())
            return false;
        // Ignored and taken: the application hands it on to the parents,
        // up to the scrolling page.
        event->ignore();
        return true;
    }

private:
    QWidget *m_control;
};

} // namespace

void guardWheel(QWidget *control)
{
    if (control->focusPolicy() == Qt::WheelFocus)
        control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelGuard(control));
}

} // namespace quenli::ui::kit
