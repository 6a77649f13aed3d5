/*
 * Turns reports of answers and failures into one reachable flag. A failure starts the grace timer,
 * whose timeout sends a probe; a failed probe clears the flag and starts the retry timer, which
 * probes again. An answer, reported or probed, stops both timers and sets the flag.
 */
#include "supabase/backend_reachability.h"

#include "core/logging.h"
#include "core/secret_mask.h"

#include <QPointer>

namespace quenli::supabase {

BackendReachability::BackendReachability(Probe probe, const core::Timings &timings, QObject *parent)
    : QObject(parent)
    , m_probe(std::move(probe))
    , m_zone([](std::exception_ptr error) {
        qCWarning(core::lcSupabaseRest).noquote() << core::maskSecrets(core::ErrorZone::formatUnhandled(error));
    })
{
    m_grace.setSingleShot(true);
    m_grace.setInterval(timings.backendGrace);
    m_retry.setSingleShot(true);
    m_retry.setInterval(timings.backendProbeInterval);
    const auto probeNow = [this] { core::detach(m_zone, runProbe()); };
    connect(&m_grace, &QTimer::timeout, this, probeNow);
    connect(&m_retry, &QTimer::timeout, this, probeNow);
}

BackendReachability::~BackendReachability() = default;

void BackendReachability::answered()
{
    ++m_answers;
    m_grace.stop();
    m_retry.stop();
    setReachable(true);
}

void BackendReachability::failedWithoutAnswer()
{
    // Already unreachable: the probes are running. Already suspected: the
    // grace runs from the first failure, not the latest.
    if (!m_reachable || m_grace.isActive() || m_probing)
        return;
    m_grace.start();
}

QCoro::Task<> BackendReachability::runProbe()
{
    if (m_probing)
        co_return;
    m_probing = true;
    QPointer<BackendReachability> guard(this);
    const quint64 answersBefore = m_answers;
    bool answer = false;
    try {
        answer = co_await m_probe();
    } catch (...) {
        answer = false;
    }
    // The object may have been destroyed during the await, so no member is touched before this
    // check.
    if (!guard)
        co_return;
    m_probing = false;
    if (answer) {
        answered();
        co_return;
    }
    // Something else answered while the probe was out.
    if (m_answers != answersBefore)
        co_return;
    setReachable(false);
    // The timer is single-shot, so each failed probe must arm the next one; the interval runs from
    // the end of a probe, not its start.
    m_retry.start();
}

void BackendReachability::setReachable(bool reachable)
{
    // Repeated answers while reachable, or failed retries while unreachable, log and emit nothing.
    if (reachable == m_reachable)
        return;
    m_reachable = reachable;
    qCInfo(core::lcSupabaseRest) << (reachable ? "The backend answers again" : "The backend does not answer");
    emit reachableChanged(reachable);
}

} // namespace quenli::supabase
