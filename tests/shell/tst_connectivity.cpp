/*
 * Checks how the online state follows from the platform's connection kinds and from the backend's
 * answers. A fake platform sends the changes, and a signal spy counts how often the state really
 * flips, so repeated or hidden changes must stay silent.
 */
#include "tst_connectivity.h"

#include "shell/connectivity_notifier.h"
#include "supabase/backend_reachability.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"

#include <QSignalSpy>
#include <QTest>

using quenli::platform::ConnectionKind;
using quenli::shell::ConnectivityNotifier;
using Kinds = QList<ConnectionKind>;

void TestConnectivity::onlineFromKinds_data()
{
    QTest::addColumn<Kinds>("kinds");
    QTest::addColumn<bool>("online");
    QTest::newRow("none") << Kinds { ConnectionKind::None } << false;
    // A single None outweighs the other kinds in the list.
    QTest::newRow("wifi and none") << Kinds { ConnectionKind::Wifi, ConnectionKind::None } << false;
    QTest::newRow("wifi") << Kinds { ConnectionKind::Wifi } << true;
    QTest::newRow("ethernet and vpn") << Kinds { ConnectionKind::Ethernet, ConnectionKind::Vpn } << true;
    // An empty list names no None and so counts as online.
    QTest::newRow("empty list") << Kinds {} << true;
}

void TestConnectivity::onlineFromKinds()
{
    QFETCH(Kinds, kinds);
    QFETCH(bool, online);
    QCOMPARE(ConnectivityNotifier::onlineFor(kinds), online);
}

void TestConnectivity::followsThePlatform()
{
    quenli::testing::FakeConnectivity platform;
    platform.current = std::nullopt; // cannot tell
    {
        ConnectivityNotifier unknown(&platform);
        // A platform that cannot tell must not lock the user out, so unknown counts as online.
        QVERIFY(unknown.isOnline());
    }
    // The notifier takes its listener back when it is destroyed; otherwise the platform would call
    // into a dead object.
    QVERIFY(platform.listeners.items.isEmpty());

    platform.current = Kinds { ConnectionKind::None };
    auto notifier = std::make_unique<ConnectivityNotifier>(&platform);
    QVERIFY(!notifier->isOnline());
    QSignalSpy changed(notifier.get(), &ConnectivityNotifier::onlineChanged);
    platform.change({ ConnectionKind::Wifi });
    QVERIFY(notifier->isOnline());
    platform.change({ ConnectionKind::Wifi, ConnectionKind::Ethernet });
    platform.change({ ConnectionKind::Wifi, ConnectionKind::None });
    QVERIFY(!notifier->isOnline());
    // Online with wifi is the first signal, offline with None the second; adding ethernet in
    // between changes nothing.
    QCOMPARE(changed.count(), 2);

    notifier.reset();
    QVERIFY(platform.listeners.items.isEmpty());
}

void TestConnectivity::offlineWhileTheBackendDoesNotAnswer()
{
    quenli::testing::FakeConnectivity platform;
    platform.current = Kinds { ConnectionKind::Wifi };
    quenli::core::Timings timings;
    timings.backendGrace = std::chrono::milliseconds(1);
    // An hour keeps the repeated probe out of the test, so only answered() can bring the backend
    // back.
    timings.backendProbeInterval = std::chrono::hours(1);
    bool backendUp = false;
    quenli::supabase::BackendReachability backend([&]() -> QCoro::Task<bool> { co_return backendUp; }, timings);
    ConnectivityNotifier notifier(&platform);
    notifier.followBackend(backend);
    QSignalSpy changed(&notifier, &ConnectivityNotifier::onlineChanged);

    backend.failedWithoutAnswer();
    QVERIFY(quenli::testing::waitUntil([&] { return !notifier.isOnline(); }));
    // The network going away too, and coming back, while the backend stays silent.
    platform.change({ ConnectionKind::None });
    platform.change({ ConnectionKind::Wifi });
    QVERIFY(!notifier.isOnline());
    backendUp = true;
    backend.answered();
    QVERIFY(notifier.isOnline());
    // One signal for going offline and one for coming back. The network's own loss and return fall
    // into the offline time and add none.
    QCOMPARE(changed.count(), 2);
}
