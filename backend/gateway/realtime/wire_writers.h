#pragma once

#include "gateway/realtime/wire_outbox.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quenli::gateway::realtime {

/// A few threads that send what connections' outboxes hold, so that the
/// gateway's thread hands a change's frames over and goes on: on loopback
/// the kernel's part of a write, the receiving side's stack as well, costs
/// more than the rest of a delivery. A box the kernel refused goes back to
/// the gateway's thread (WireOutbox::tellRefused).
class WireWriters {
public:
    using Box = std::shared_ptr<WireOutbox>;

    /// `threads` of their own; with none, start() sends on the caller's.
    explicit WireWriters(int threads);
    ~WireWriters();
    WireWriters(const WireWriters &) = delete;
    WireWriters &operator=(const WireWriters &) = delete;

    /// Hands over boxes that queue() said to, and returns at once.
    void start(std::vector<Box> boxes);

private:
    void run();
    void refused(Box box);
    void tellRefused();

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::deque<Box> m_boxes;
    bool m_stopping = false;

    std::mutex m_refusedMutex;
    std::vector<Box> m_refused;
    QObject m_home; // of the gateway's thread, where refused boxes are told of
};

} // namespace quenli::gateway::realtime
