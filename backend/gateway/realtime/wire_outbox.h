#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace quenli::gateway::realtime {

/// One connection's whole frames on their way to the kernel: the gateway's
/// thread queues them, a writer thread sends them, in order, while the
/// gateway goes on. It writes to a descriptor of its own, so a connection
/// that closes meanwhile cannot leave its number to another one.
class WireOutbox {
public:
    /// Duplicates `descriptor`. `refused` runs on the gateway's thread when
    /// the kernel took no more: take() then gives what is left.
    WireOutbox(int descriptor, std::function<void()> refused);
    ~WireOutbox();
    WireOutbox(const WireOutbox &) = delete;
    WireOutbox &operator=(const WireOutbox &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    /// Queues a frame behind the others. True when nothing was on its way:
    /// the caller then hands the box to the writers, or sends it itself.
    /// `queued` (when given) is then what waits, as queuedBytes().
    bool queue(const QByteArray &frame, qint64 *queued = nullptr);

    /// Bytes queued and not yet taken by the kernel.
    qint64 queuedBytes() const;

    enum class Sent {
        All, // nothing left
        Refused, // the kernel's buffer is full, or the connection broke: `refused` is to be called
        Closed,
    };
    /// Sends what is queued until it is all gone or the kernel takes no more.
    /// A call while another sends leaves the queue to that one.
    Sent send();

    /// What the kernel has not taken, in order, the first frame less the
    /// `sentOfFirst` bytes already sent. Waits for a send under way; the box
    /// is empty and idle after it.
    std::deque<QByteArray> take(qsizetype *sentOfFirst);

    /// For the connection's end: what is queued is dropped and nothing more
    /// is sent, even by a writer that holds the box.
    void close();

    /// Runs `refused` (on the gateway's thread).
    void tellRefused() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_fd;
    std::function<void()> m_refused;
    std::deque<QByteArray> m_frames;
    qsizetype m_sentOfFirst = 0;
    qint64 m_bytes = 0;
    bool m_onItsWay = false; // queued to a sender, or being sent
    bool m_sending = false;
    bool m_taking = false; // take() waits: the one sending stops
    bool m_closed = false;
};

} // namespace quenli::gateway::realtime
