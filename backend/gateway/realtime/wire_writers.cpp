#include "gateway/realtime/wire_writers.h"

#include <algorithm>

#include <sys/socket.h>

namespace quenli::gateway::realtime {

namespace {

// Fewer writes than this per thread cost more in waking it than they save.
constexpr std::size_t kMinWritesPerThread = 16;

} // namespace

WireWriters::WireWriters(int threads)
{
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this, i] { run(std::size_t(i) + 1); });
}

WireWriters::~WireWriters()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_start.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void WireWriters::send(Write &write)
{
    while (write.framesSent < write.frames.size()) {
        const QByteArray &frame = write.frames.at(write.framesSent).wire;
        if (frame.isEmpty())
            return;
        const qsizetype left = frame.size() - write.bytesSent;
        const ssize_t sent
            = ::send(write.fd, frame.constData() + write.bytesSent, std::size_t(left), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent <= 0)
            return; // full, or broken: the connection's own buffer takes the rest and hears of it
        if (sent < left) {
            write.bytesSent += sent;
            return;
        }
        ++write.framesSent;
        write.bytesSent = 0;
    }
}

std::span<WireWriters::Write> WireWriters::chunk(std::size_t index) const
{
    const std::size_t size = m_writes.size();
    const std::size_t from = size * index / m_chunks;
    const std::size_t to = size * (index + 1) / m_chunks;
    return m_writes.subspan(from, to - from);
}

void WireWriters::sendAll(std::span<Write> writes)
{
    const std::size_t chunks = std::clamp<std::size_t>(writes.size() / kMinWritesPerThread, 1, m_threads.size() + 1);
    if (chunks == 1) {
        for (Write &write : writes)
            send(write);
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_writes = writes;
        m_chunks = chunks;
        m_pending = chunks - 1;
        ++m_round;
    }
    m_start.notify_all();
    for (Write &write : chunk(0))
        send(write);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_pending == 0; });
    m_writes = {};
}

void WireWriters::run(std::size_t index)
{
    unsigned long long seen = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_start.wait(lock, [&] { return m_stopping || m_round != seen; });
        if (m_stopping)
            return;
        seen = m_round;
        if (index >= m_chunks)
            continue; // not needed this round
        const std::span<Write> mine = chunk(index);
        lock.unlock();
        for (Write &write : mine)
            send(write);
        lock.lock();
        if (--m_pending == 0)
            m_done.notify_one();
    }
}

} // namespace quenli::gateway::realtime
