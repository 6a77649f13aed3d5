#pragma once

#include "core/clock.h"
#include "core/error_zone.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <functional>

namespace quenli::supabase {

/// Whether the backend answers, judged from what its requests and its
/// real-time socket meet.
///
/// The rule: any answer (an HTTP response of any status, the socket opening)
/// makes the backend reachable at once. A failure without an answer (a
/// refused or reset connection, a time-out, the socket lost or not
/// connecting) only starts a grace of `backendGrace`; when nothing answers
/// during it, one probe goes out, and only when that probe fails too is the
/// backend unreachable. So one slow or unlucky request, or a socket that
/// reconnects at once, never shows as offline. While unreachable, a probe
/// goes out every `backendProbeInterval` until one is answered.
class BackendReachability final : public QObject {
    Q_OBJECT
public:
    /// Asks the backend something small; true when it answered at all.
    using Probe = std::function<QCoro::Task<bool>()>;

    BackendReachability(Probe probe, const core::Timings &timings, QObject *parent = nullptr);
    ~BackendReachability() override;

    bool isReachable() const { return m_reachable; }

    void answered();
    void failedWithoutAnswer();

signals:
    void reachableChanged(bool reachable);

private:
    [[nodiscard]] QCoro::Task<> runProbe();
    void setReachable(bool reachable);

    Probe m_probe;
    core::ErrorZone m_zone;
    QTimer m_grace;
    QTimer m_retry;
    bool m_reachable = true;
    bool m_probing = false;
    /// Counts answers, so a probe knows whether one came while it was out.
    quint64 m_answers = 0;
};

} // namespace quenli::supabase
