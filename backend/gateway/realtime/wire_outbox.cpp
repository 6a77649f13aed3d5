/*
 * Passes finished frames between threads through a locked queue and writes them to a duplicated
 * socket descriptor. A true from queue() obliges the caller to see that send() runs; later calls
 * return false, since that one send() also drains what was added behind. After Refused the box
 * stays marked as on its way, so queue() asks for no new sender until take() has emptied it.
 */
#include "gateway/realtime/wire_outbox.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quenli::gateway::realtime {

WireOutbox::WireOutbox(int descriptor, std::function<void()> refused)
    : m_fd(descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1)
    , m_refused(std::move(refused))
{
}

WireOutbox::~WireOutbox()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WireOutbox::queue(const QByteArray &frame, qint64 *queued)
{
    const std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    m_frames.push_back(frame);
    m_bytes += frame.size();
    // m_bytes counts the first frame whole until it is gone: with 600 of its 1000 bytes sent, 400
    // still wait.
    if (queued)
        *queued = m_bytes - m_sentOfFirst;
    if (m_onItsWay)
        return false;
    m_onItsWay = true;
    return true;
}

qint64 WireOutbox::queuedBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_bytes - m_sentOfFirst;
}

WireOutbox::Sent WireOutbox::send()
{
    std::unique_lock lock(m_mutex);
    if (m_sending)
        return Sent::All; // the one sending takes what was queued too
    for (;;) {
        if (m_closed)
            return Sent::Closed;
        if (m_taking)
            return Sent::All;
        if (m_frames.empty()) {
            m_onItsWay = false;
            return Sent::All;
        }
        // The frame is held by its own reference while the lock is let go:
        // the gateway's thread queues behind it meanwhile.
        const QByteArray frame = m_frames.front();
        const qsizetype from = m_sentOfFirst;
        m_sending = true;
        lock.unlock();
        // MSG_DONTWAIT makes a full buffer an error instead of a wait, and MSG_NOSIGNAL does the
        // same for a broken connection instead of raising SIGPIPE.
        const ssize_t sent
            = ::send(m_fd, frame.constData() + from, std::size_t(frame.size() - from), MSG_DONTWAIT | MSG_NOSIGNAL);
        lock.lock();
        m_sending = false;
        if (m_taking)
            m_idle.notify_all();
        // close() may have cleared the deque while the lock was open, and pop_front() on an empty
        // one is undefined.
        if (sent > 0 && !m_closed) {
            if (sent < frame.size() - from) {
                m_sentOfFirst += sent;
            } else {
                m_frames.pop_front();
                m_sentOfFirst = 0;
                m_bytes -= frame.size();
            }
        }
        if (!m_closed && !m_taking && (sent <= 0 || m_sentOfFirst > 0))
            return Sent::Refused;
    }
}

std::deque<QByteArray> WireOutbox::take(qsizetype *sentOfFirst)
{
    std::unique_lock lock(m_mutex);
    // Set before the wait so that the sender stops after its current call to the kernel instead of
    // draining the queue.
    m_taking = true;
    m_idle.wait(lock, [this] { return !m_sending; });
    m_taking = false;
    std::deque<QByteArray> frames;
    frames.swap(m_frames);
    *sentOfFirst = m_sentOfFirst;
    m_sentOfFirst = 0;
    m_bytes = 0;
    m_onItsWay = false;
    return frames;
}

void WireOutbox::close()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_frames.clear();
        m_sentOfFirst = 0;
        m_bytes = 0;
    }
    m_refused = nullptr;
}

void WireOutbox::tellRefused() const
{
    if (m_refused)
        m_refused();
}

} // namespace quenli::gateway::realtime
