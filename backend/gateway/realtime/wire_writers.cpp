#include "gateway/realtime/wire_writers.h"

#include <algorithm>

namespace quenli::gateway::realtime {

namespace {

// Fewer boxes than this per thread cost more in waking it than they save,
// and a thread takes this many at a time from the queue.
constexpr std::size_t kBoxesPerWake = 16;

} // namespace

WireWriters::WireWriters(int threads)
{
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { run(); });
}

WireWriters::~WireWriters()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void WireWriters::start(std::vector<Box> boxes)
{
    if (boxes.empty())
        return;
    if (m_threads.empty()) {
        for (const Box &box : boxes) {
            if (box->send() == WireOutbox::Sent::Refused)
                box->tellRefused();
        }
        return;
    }
    const std::size_t wakes = std::min(m_threads.size(), (boxes.size() + kBoxesPerWake - 1) / kBoxesPerWake);
    {
        const std::lock_guard lock(m_mutex);
        std::move(boxes.begin(), boxes.end(), std::back_inserter(m_boxes));
    }
    if (wakes == m_threads.size()) {
        m_work.notify_all();
    } else {
        for (std::size_t i = 0; i < wakes; ++i)
            m_work.notify_one();
    }
}

void WireWriters::run()
{
    std::vector<Box> mine;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_stopping || !m_boxes.empty(); });
        if (m_stopping)
            return;
        // A share of what waits, so that the other threads woken find theirs.
        const std::size_t take = std::min(m_boxes.size(), kBoxesPerWake);
        for (std::size_t i = 0; i < take; ++i) {
            mine.push_back(std::move(m_boxes.front()));
            m_boxes.pop_front();
        }
        lock.unlock();
        for (Box &box : mine) {
            if (box->send() == WireOutbox::Sent::Refused)
                refused(std::move(box));
        }
        // Released here, off the lock: the last reference may close a descriptor.
        mine.clear();
        lock.lock();
    }
}

void WireWriters::refused(Box box)
{
    bool first = false;
    {
        const std::lock_guard lock(m_refusedMutex);
        first = m_refused.empty();
        m_refused.push_back(std::move(box));
    }
    if (first)
        QMetaObject::invokeMethod(
            &m_home, [this] { tellRefused(); }, Qt::QueuedConnection);
}

void WireWriters::tellRefused()
{
    std::vector<Box> boxes;
    {
        const std::lock_guard lock(m_refusedMutex);
        boxes.swap(m_refused);
    }
    for (const Box &box : boxes)
        box->tellRefused();
}

} // namespace quenli::gateway::realtime
