/*
 * Follows Qt's application state and passes each real change to the listeners, with quitting
 * reported as a state of its own.
 */
#include "platform/linux/lifecycle.h"

#include <QGuiApplication>

namespace quenli::platform::linuxos {

ApplicationLifecycle::ApplicationLifecycle()
{
    // Set directly rather than through set(), so the starting state is recorded without a
    // notification.
    m_state = fromApplicationState(QGuiApplication::applicationState());
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) { set(fromApplicationState(state)); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { set(Lifecycle::Detached); });
}

Lifecycle ApplicationLifecycle::fromApplicationState(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return Lifecycle::Resumed;
    case Qt::ApplicationInactive:
        return Lifecycle::Inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        break;
    }
    return Lifecycle::Hidden;
}

void ApplicationLifecycle::set(Lifecycle state)
{
    // Two Qt states can map to one: going from hidden to suspended stays Hidden and tells nobody.
    if (state == m_state)
        return;
    m_state = state;
    m_listeners.notify(state);
}

} // namespace quenli::platform::linuxos
