#pragma once

#include "media/gst/peer_connection.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace quenli::media::gst {

/// When media last arrived on the receiving connection, stamped by the
/// streaming threads.
struct InboundClock {
    std::atomic<qint64> lastMicros { 0 };
    void stamp();
};

/// How long the media transport may take or stay away.
struct TransportTimings {
    /// From the join until ICE and DTLS are through on every connection.
    std::chrono::milliseconds connect { 15000 };
    /// No media for this long, while some is expected, counts as lost.
    std::chrono::milliseconds stall { 3000 };
    /// A transport lost for this long is given up.
    std::chrono::milliseconds recover { 20000 };
};

/// Watches a room's connections after the join: a connection that fails
/// or drops, or expected media that stops arriving, is `lost`; its return
/// is `restored`; one lost for good is `givenUp`. Every reason is a text
/// for the log.
class TransportWatch final : public QObject {
    Q_OBJECT
public:
    struct Sources {
        std::function<PeerConnection *()> publisher;
        std::function<PeerConnection *()> subscriber;
        /// Whether some remote track should be arriving right now.
        std::function<bool()> expectsMedia;
        std::shared_ptr<InboundClock> inbound;
    };
    TransportWatch(Sources sources, TransportTimings timings, QObject *parent = nullptr);

    void start();
    void stop();
    bool isLost() const { return m_lost; }
    /// Why the transport is not (yet) carrying media, or empty.
    QString problem() const;

signals:
    void lost(const QString &reason);
    void restored();
    void givenUp(const QString &reason);

private:
    void check();

    Sources m_sources;
    TransportTimings m_timings;
    QTimer m_timer;
    bool m_lost = false;
    qint64 m_lostSinceMicros = 0;
    /// Media is expected from the moment it was first expected, not from the join.
    qint64 m_expectedSinceMicros = 0;
};

} // namespace quenli::media::gst
