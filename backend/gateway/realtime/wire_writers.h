#pragma once

#include "gateway/realtime/wire_frame.h"

#include <QList>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace quenli::gateway::realtime {

/// Writes one change's frames to many connections at once: the writes are
/// shared between a few threads and the caller, which returns when all are
/// done. While it waits no socket can close, so the descriptors stay the
/// connections they were. The kernel's part of a write to loopback (the
/// receiving side's stack as well) costs more than the rest of a delivery.
class WireWriters {
public:
    /// What goes to one connection, in order. A frame to be sent in
    /// fragments is left to the caller, with everything after it.
    struct Write {
        int fd = -1;
        QList<EncodedFrame> frames;
        qsizetype framesSent = 0; // whole frames the kernel took
        qsizetype bytesSent = 0; // of the frame after those, when it took a part
    };

    /// `threads` besides the caller's; 0 writes everything on the caller's.
    explicit WireWriters(int threads);
    ~WireWriters();
    WireWriters(const WireWriters &) = delete;
    WireWriters &operator=(const WireWriters &) = delete;

    /// Sends each write's frames until the kernel takes no more without
    /// waiting; what it did not take is told in framesSent and bytesSent.
    void sendAll(std::span<Write> writes);

private:
    static void send(Write &write);
    void run(std::size_t index);
    std::span<Write> chunk(std::size_t index) const;

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    std::span<Write> m_writes;
    std::size_t m_chunks = 0;
    std::size_t m_pending = 0;
    unsigned long long m_round = 0;
    bool m_stopping = false;
};

} // namespace quenli::gateway::realtime
