/*
 * Keeps the event loop running when the last window closes, and catches exceptions at event
 * delivery, before they can unwind through Qt's loop.
 */
#include "host_application.h"

#include <QDebug>

namespace quenli::host {

HostApplication::HostApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setQuitOnLastWindowClosed(false);
}

bool HostApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Both the pointer and the function it points to may be empty.
        if (m_unhandled && *m_unhandled)
            (*m_unhandled)(std::current_exception());
        else
            qWarning() << "Unhandled exception in an event handler";
        return false;
    }
}

} // namespace quenli::host
