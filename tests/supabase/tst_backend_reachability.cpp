/*
 * Drives a BackendReachability with scripted probe answers and short timings, and checks which
 * changes it announces. A data row gives the script, whether another answer arrives during the
 * grace, and the expected signals. The test reports failures, waits until the script is used up
 * and the object is reachable again, then compares the signals it saw.
 */
#include "tst_backend_reachability.h"

#include "supabase/backend_reachability.h"
#include "support/coro_test.h"

#include <QTest>

using namespace quenli;

void TestBackendReachability::oneFailureNeedsAFailedProbe_data()
{
    // What each probe gets back, whether something else answers during the
    // grace, and what the flag does.
    QTest::addColumn<QList<bool>>("probeAnswers");
    QTest::addColumn<bool>("answerInGrace");
    QTest::addColumn<QList<bool>>("changes");
    QTest::newRow("another request answers in the grace") << QList<bool> {} << true << QList<bool> {};
    QTest::newRow("a slow request, the probe answers") << QList<bool> { true } << false << QList<bool> {};
    // The first failed probe announces false, the second adds nothing, and the third announces
    // true.
    QTest::newRow("gone, then back at the third probe")
        << QList<bool> { false, false, true } << false << QList<bool> { false, true };
}

void TestBackendReachability::oneFailureNeedsAFailedProbe()
{
    QFETCH(QList<bool>, probeAnswers);
    QFETCH(bool, answerInGrace);
    QFETCH(QList<bool>, changes);
    core::Timings timings;
    timings.backendGrace = std::chrono::milliseconds(30);
    timings.backendProbeInterval = std::chrono::milliseconds(10);
    int probes = 0;
    supabase::BackendReachability reachability(
        [&]() -> QCoro::Task<bool> { co_return probes < probeAnswers.size() ? probeAnswers.at(probes++) : true; },
        timings);
    QList<bool> seen;
    connect(&reachability, &supabase::BackendReachability::reachableChanged, this,
        [&](bool reachable) { seen.append(reachable); });

    reachability.failedWithoutAnswer();
    // Failures while suspected or unreachable change nothing by themselves.
    reachability.failedWithoutAnswer();
    // Runs before the event loop turns, so the 30 ms grace cannot have ended yet.
    if (answerInGrace)
        reachability.answered();
    // Being reachable is not enough to wait for, since it already holds at the start.
    QVERIFY(testing::waitUntil([&] { return probes == probeAnswers.size() && reachability.isReachable(); }));
    QCOMPARE(seen, changes);
    // No probe without a new failure.
    QTest::qWait(100);
    QCOMPARE(probes, probeAnswers.size());
}
