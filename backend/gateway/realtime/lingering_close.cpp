/*
 * Drains a duplicated socket from the event loop until the peer closes or the timer fires; either
 * way deleteLater leads to the destructor, which closes the duplicate.
 */
#include "gateway/realtime/lingering_close.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quenli::gateway::realtime {

void LingeringClose::start(qintptr descriptor, int timeoutMs)
{
    if (descriptor < 0)
        return;
    const int duplicate = ::dup(int(descriptor));
    // Nobody keeps the pointer: the object owns itself and the duplicate from here.
    if (duplicate >= 0)
        new LingeringClose(duplicate, timeoutMs);
}

LingeringClose::LingeringClose(int descriptor, int timeoutMs)
    : m_descriptor(descriptor)
    , m_readable(descriptor, QSocketNotifier::Read)
{
    connect(&m_readable, &QSocketNotifier::activated, this, &LingeringClose::drain);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &QObject::deleteLater);
    m_deadline.start(timeoutMs);
}

LingeringClose::~LingeringClose()
{
    ::close(m_descriptor);
}

void LingeringClose::drain()
{
    char scratch[64 * 1024];
    for (;;) {
        // MSG_DONTWAIT keeps an emptied buffer from blocking the event loop; the notifier calls
        // again when more arrives.
        const ssize_t got = ::recv(m_descriptor, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got > 0)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // The peer closed, or the connection is gone.
        m_readable.setEnabled(false);
        deleteLater();
        return;
    }
}

} // namespace quenli::gateway::realtime
