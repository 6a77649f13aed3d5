/*
 * Polls connection states and the age of the last inbound media on a timer, and turns the result
 * into lost, restored and givenUp signals. Streaming threads share just the atomic stamp with it;
 * problem() judges the moment, while check() keeps the history between ticks.
 */
#include "media/gst/transport_watch.h"

#include <glib.h>

namespace quenli::media::gst {

namespace {

// Monotonic, so setting the system clock neither fakes nor hides a stall.
qint64 nowMicros()
{
    return g_get_monotonic_time();
}

// A missing connection, or one still being set up, counts as no problem.
QString stateProblem(const char *name, PeerConnection *connection)
{
    if (!connection)
        return {};
    switch (connection->state()) {
    case PeerConnection::State::Failed:
        return QStringLiteral("the %1 connection failed").arg(QLatin1String(name));
    case PeerConnection::State::Disconnected:
        return QStringLiteral("the %1 connection dropped").arg(QLatin1String(name));
    case PeerConnection::State::Closed:
        return QStringLiteral("the %1 connection closed").arg(QLatin1String(name));
    default:
        return {};
    }
}

} // namespace

void InboundClock::stamp()
{
    lastMicros.store(nowMicros(), std::memory_order_relaxed);
}

TransportWatch::TransportWatch(Sources sources, TransportTimings timings, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_timings(timings)
{
    // Four checks per stall period, at least every 250 ms: a stall of 400 ms is checked every 100
    // ms, the default 3000 ms every 250 ms.
    m_timer.setInterval(std::min<std::chrono::milliseconds>(m_timings.stall / 4, std::chrono::milliseconds(250)));
    connect(&m_timer, &QTimer::timeout, this, &TransportWatch::check);
}

void TransportWatch::start()
{
    m_lost = false;
    m_expectedSinceMicros = 0;
    m_timer.start();
}

void TransportWatch::stop()
{
    m_timer.stop();
    m_lost = false;
}

QString TransportWatch::problem() const
{
    QString problem = stateProblem("sending", m_sources.publisher());
    if (problem.isEmpty())
        problem = stateProblem("receiving", m_sources.subscriber());
    if (!problem.isEmpty())
        return problem;
    const qint64 now = nowMicros();
    if (!m_sources.expectsMedia() || !m_expectedSinceMicros)
        return {};
    // Counts from the later of the two: with the last stamp 10 s old but media expected for 1 s,
    // the quiet time is 1 s and no stall is reported.
    const qint64 last = std::max(m_sources.inbound->lastMicros.load(std::memory_order_relaxed), m_expectedSinceMicros);
    const qint64 quiet = now - last;
    if (quiet > std::chrono::duration_cast<std::chrono::microseconds>(m_timings.stall).count())
        return QStringLiteral("no media arrived for %1 ms").arg(quiet / 1000);
    return {};
}

void TransportWatch::check()
{
    const qint64 now = nowMicros();
    // Has to precede problem(), which reads this value. Clearing it gives the next expected track
    // a full stall period.
    if (!m_sources.expectsMedia())
        m_expectedSinceMicros = 0;
    else if (!m_expectedSinceMicros)
        m_expectedSinceMicros = now;
    const QString reason = problem();
    if (!m_lost && !reason.isEmpty()) {
        m_lost = true;
        m_lostSinceMicros = now;
        emit lost(reason);
        return;
    }
    if (m_lost && reason.isEmpty()) {
        m_lost = false;
        emit restored();
        return;
    }
    // Counted from when the loss was noticed, so by default a stall is given up about 23 s after
    // the last media.
    if (m_lost
        && now - m_lostSinceMicros > std::chrono::duration_cast<std::chrono::microseconds>(m_timings.recover).count()) {
        // Stopping the timer keeps givenUp from repeating; isLost() stays true until start() or
        // stop().
        m_timer.stop();
        emit givenUp(reason);
    }
}

} // namespace quenli::media::gst
