/*
 * Drives the presence service and the providers built on it, watching the local status, the
 * heartbeat and idle timers, and the PATCH bodies sent for the user's row. Tests of a tracked user
 * begin with track(), which reads the row, settles the status, writes it back and starts the
 * timers; they end with dispose(). The remaining tests cover what is derived from cached users:
 * who counts as present, the signed-in user's own status and the set of online ids. Local status
 * changes come first and their writes follow through the event loop, so writes are often waited
 * for.
 */
#include "tst_presence.h"

#include "auth_fixture.h"
#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/backend_client.h"
#include "providers/presence_providers.h"
#include "providers/presence_service.h"
#include "providers/user_map.h"
#include "state/verbs.h"
#include "support/text.h"

#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::UserStatus;
using providers::PresenceService;

namespace {

// Short intervals let the timers fire during a test. Idle takes two heartbeats' time, and the
// other timings keep their defaults.
core::Timings fastTimings()
{
    core::Timings timings;
    timings.presenceHeartbeat = std::chrono::milliseconds(30);
    timings.idleAfter = std::chrono::milliseconds(60);
    return timings;
}

// The client fixture and the zone are declared before the service built with them, so they are
// destroyed after it.
struct PresenceFixture {
    explicit PresenceFixture(core::Timings timings = {})
        : f(timings)
        , presence(f.client, zone)
    {
    }

    /// The "users" updates sent so far: (row id filter, body).
    QList<QPair<QString, QJsonObject>> writes() const
    {
        QList<QPair<QString, QJsonObject>> list;
        for (const auto &request : f.transport.requests()) {
            // Reads pass through the same transport, so only PATCH requests count as writes.
            if (request.method != "PATCH")
                continue;
            list.append({ targetOf(request), QJsonDocument::fromJson(request.body).object() });
        }
        return list;
    }
    // An empty result means that nothing was written yet or that the last write carried no status.
    QString lastWrittenStatus() const
    {
        const auto list = writes();
        return list.isEmpty() ? QString() : list.last().second.value(u"status").toString();
    }

    ClientFixture f;
    core::ErrorZone zone;
    PresenceService presence;
};

} // namespace

// Only dnd and invisible are taken over from the row; idle, offline, null, an unknown name and a
// failed read all end as online. In these rows "before" differs from "after", so leaving the
// status untouched would fail. An answer without a row is the exception: the local dnd stays.
void TestPresence::trackTakesStatusFromRow_data()
{
    QTest::addColumn<QByteArray>("readReply"); // empty: the read fails
    QTest::addColumn<UserStatus>("before");
    QTest::addColumn<UserStatus>("after");
    QTest::newRow("dnd survives") << QByteArray(R"([{"status":"dnd"}])") << UserStatus::Online << UserStatus::Dnd;
    QTest::newRow("invisible survives") << QByteArray(R"([{"status":"invisible"}])") << UserStatus::Online
                                        << UserStatus::Invisible;
    QTest::newRow("old idle") << QByteArray(R"([{"status":"idle"}])") << UserStatus::Dnd << UserStatus::Online;
    QTest::newRow("old offline") << QByteArray(R"([{"status":"offline"}])") << UserStatus::Dnd << UserStatus::Online;
    QTest::newRow("unknown name") << QByteArray(R"([{"status":"away"}])") << UserStatus::Dnd << UserStatus::Online;
    QTest::newRow("null") << QByteArray(R"([{"status":null}])") << UserStatus::Dnd << UserStatus::Online;
    QTest::newRow("no row keeps status") << QByteArray("[]") << UserStatus::Dnd << UserStatus::Dnd;
    QTest::newRow("failed read") << QByteArray() << UserStatus::Dnd << UserStatus::Online;
}

void TestPresence::trackTakesStatusFromRow()
{
    QFETCH(QByteArray, readReply);
    QFETCH(UserStatus, before);
    QFETCH(UserStatus, after);
    PresenceFixture p;
    // This answers the write of setStatus(), which sets the local starting status. The PATCH
    // queued further down answers the write that track() makes itself.
    p.f.transport.on("PATCH", s(u"id=eq.me"), 200, "[]");
    runTask(p.presence.setStatus(s(u"me"), before));
    if (readReply.isEmpty())
        p.f.transport.onFailure("GET", s(u"id=eq.me"));
    else
        p.f.transport.on("GET", s(u"id=eq.me"), 200, readReply);
    p.f.transport.on("PATCH", s(u"id=eq.me"), 200, "[]");

    runTask(p.presence.track(s(u"me")));

    QCOMPARE(p.presence.currentStatus(), after);
    QCOMPARE(p.presence.trackedUserId(), std::optional<QString>(s(u"me")));
    // The settled status goes back to the row, so an old idle or offline stored there is replaced
    // by online.
    QCOMPARE(p.lastWrittenStatus(), models::storedName(after));
    QVERIFY(!p.writes().last().second.value(u"last_seen").toString().isEmpty());
    QVERIFY(p.presence.heartbeatRunning());
    // Only online can time out into idle; with dnd or invisible the heartbeat runs alone.
    QCOMPARE(p.presence.idleTimerRunning(), after == UserStatus::Online);
    p.presence.dispose();
}

void TestPresence::idleAfterIntervalAndBackOnInput()
{
    PresenceFixture p(fastTimings());
    // The empty list also answers the read in track(), which is the case without a row, so the
    // service keeps its starting status, online.
    p.f.transport.answerEverything(200, "[]");
    runTask(p.presence.track(s(u"me")));
    QCOMPARE(p.presence.currentStatus(), UserStatus::Online);

    QVERIFY(waitUntil([&] { return p.presence.autoIdle(); }));
    QCOMPARE(p.presence.currentStatus(), UserStatus::Idle);
    // The local status turns idle before the write is seen by the transport, hence a second wait.
    QVERIFY(waitUntil([&] { return p.lastWrittenStatus() == u"idle"; }));

    // The next input writes online at once and starts the interval again.
    const qsizetype before = p.writes().size();
    // The return to online happens within this call: the next three checks run without a turn of
    // the event loop, and only the write is awaited.
    p.presence.resetIdleTimer();
    QCOMPARE(p.presence.currentStatus(), UserStatus::Online);
    QVERIFY(!p.presence.autoIdle());
    QVERIFY(p.presence.idleTimerRunning());
    QVERIFY(waitUntil([&] { return p.writes().size() > before; }));
    // The entry at this index is the first write since the input, so not even one further idle may
    // be sent in between.
    QCOMPARE(p.writes().at(before).second.value(u"status").toString(), s(u"online"));
    p.presence.dispose();
}

// A status picked through setStatus() stays until it is changed again. That includes a picked
// idle, which differs from the timer's idle in that autoIdle() is false and input does not lift
// it.
void TestPresence::chosenStatusIgnoresIdleAndInput()
{
    const UserStatus chosen[] = { UserStatus::Idle, UserStatus::Dnd, UserStatus::Invisible, UserStatus::Offline };
    for (const UserStatus status : chosen) {
        PresenceFixture p(fastTimings());
        p.f.transport.answerEverything(200, "[]");
        runTask(p.presence.track(s(u"me")));
        runTask(p.presence.setStatus(s(u"me"), status));
        QVERIFY(!p.presence.idleTimerRunning());
        // If input started the timer here, the chosen status would be replaced by idle 60 ms
        // later.
        p.presence.resetIdleTimer();
        QVERIFY(!p.presence.idleTimerRunning());
        QVERIFY(waitUntilQuiet()); // nothing left to turn it idle
        QCOMPARE(p.presence.currentStatus(), status);
        QVERIFY(!p.presence.autoIdle());
        p.presence.dispose();
    }
}

// Pausing stores offline, except that invisible stays as it is. The stored value matters for a
// later track(), which keeps an invisible row but turns an offline one into online.
void TestPresence::pauseWritesInvisibleOrOffline_data()
{
    QTest::addColumn<UserStatus>("status");
    QTest::addColumn<QString>("written");
    QTest::newRow("online") << UserStatus::Online << s(u"offline");
    QTest::newRow("dnd") << UserStatus::Dnd << s(u"offline");
    QTest::newRow("invisible") << UserStatus::Invisible << s(u"invisible");
}

void TestPresence::pauseWritesInvisibleOrOffline()
{
    QFETCH(UserStatus, status);
    QFETCH(QString, written);
    PresenceFixture p;
    p.f.transport.answerEverything(200, "[]");
    runTask(p.presence.track(s(u"me")));
    runTask(p.presence.setStatus(s(u"me"), status));

    // Pausing changes the row but not the local status, which is what resume() writes back. With
    // dnd the row goes from dnd to offline and back to dnd, while currentStatus() reads dnd
    // throughout.
    runTask(p.presence.pause());
    QCOMPARE(p.lastWrittenStatus(), written);
    QVERIFY(!p.presence.heartbeatRunning());
    QVERIFY(!p.presence.idleTimerRunning());
    QCOMPARE(p.presence.currentStatus(), status);

    runTask(p.presence.resume());
    QCOMPARE(p.lastWrittenStatus(), models::storedName(status));
    QVERIFY(p.presence.heartbeatRunning());
    p.presence.dispose();
}

// With a call running in the background the user must go on looking online: the idle timer stops,
// but the heartbeat keeps writing.
void TestPresence::backgroundWithCallKeepsHeartbeat()
{
    PresenceFixture p(fastTimings());
    p.f.transport.answerEverything(200, "[]");
    runTask(p.presence.track(s(u"me")));
    p.presence.backgroundWithCall();
    QVERIFY(!p.presence.idleTimerRunning());
    QVERIFY(p.presence.heartbeatRunning());
    const qsizetype before = p.writes().size();
    // Three more heartbeats at 30 ms take about 90 ms, longer than the idle interval of 60 ms, so
    // a status that is still online shows that the timer really stopped.
    QVERIFY(waitUntil([&] { return p.writes().size() >= before + 3; }));
    QCOMPARE(p.presence.currentStatus(), UserStatus::Online);
    QCOMPARE(p.lastWrittenStatus(), s(u"online"));

    // A paused-then-resumed idle set by the timer comes back online.
    PresenceFixture q(fastTimings());
    q.f.transport.answerEverything(200, "[]");
    runTask(q.presence.track(s(u"me")));
    QVERIFY(waitUntil([&] { return q.presence.autoIdle(); }));
    // An idle set by the timer is not restored after a pause, unlike a chosen status, which
    // resume() writes back unchanged.
    runTask(q.presence.pause());
    runTask(q.presence.resume());
    QCOMPARE(q.presence.currentStatus(), UserStatus::Online);
    QCOMPARE(q.lastWrittenStatus(), s(u"online"));
    p.presence.dispose();
    q.presence.dispose();
}

// The row is chosen by the id passed in, not by the tracked user, so the call works before track()
// and changes the local status too.
void TestPresence::setStatusWritesGivenIdBeforeTrack()
{
    PresenceFixture p;
    p.f.transport.on("PATCH", s(u"id=eq.other"), 200, "[]");
    runTask(p.presence.setStatus(s(u"other"), UserStatus::Dnd));
    QCOMPARE(p.writes().size(), 1);
    QVERIFY(p.writes().at(0).first.contains(u"id=eq.other"));
    QCOMPARE(p.presence.currentStatus(), UserStatus::Dnd);

    // Without a tracked user, pause and resume write nothing.
    runTask(p.presence.pause());
    runTask(p.presence.resume());
    QCOMPARE(p.writes().size(), 1);
    // Only one PATCH was queued, so any further request would show up here.
    QVERIFY(p.f.transport.unexpected().isEmpty());
}

// Pairs each call with the start of the log line its failed write must leave. The write inside
// track() is logged under the name of the inner step, not under "track".
void TestPresence::failuresAreLoggedWithPrefix_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("heartbeat write") << s(u"track") << s(u"PresenceService: _upsertSelf failed: ");
    QTest::newRow("pause") << s(u"pause") << s(u"PresenceService: pause failed: ");
    QTest::newRow("untrack") << s(u"untrack") << s(u"PresenceService: untrack failed: ");
    QTest::newRow("setStatus") << s(u"setStatus") << s(u"PresenceService: setStatus failed: ");
    QTest::newRow("privacy") << s(u"setProfilePrivacy") << s(u"PresenceService: setProfilePrivacy failed: ");
}

void TestPresence::failuresAreLoggedWithPrefix()
{
    QFETCH(QString, operation);
    QFETCH(QString, prefix);
    PresenceFixture p;
    p.f.transport.on("GET", s(u"id=eq.me"), 200, R"([{"status":"online"}])");
    // The other operations need a tracked user first, so track() gets a successful write of its
    // own and the failure queued next is left for the call being tested. For "track" that failure
    // hits its own write.
    if (operation != u"track") {
        p.f.transport.on("PATCH", s(u"id=eq.me"), 200, "[]");
        runTask(p.presence.track(s(u"me")));
    }
    p.f.transport.onFailure("PATCH", s(u"id=eq.me"));

    // The list is shared between data rows, so lines of an earlier row must not be counted.
    debugLines.clear();
    // The message handler is global to the process and has to be put back on both ways out of the
    // block below.
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    try {
        if (operation == u"track")
            runTask(p.presence.track(s(u"me")));
        else if (operation == u"pause")
            runTask(p.presence.pause());
        else if (operation == u"untrack")
            runTask(p.presence.untrack(s(u"me")));
        else if (operation == u"setStatus")
            runTask(p.presence.setStatus(s(u"me"), UserStatus::Dnd));
        else
            runTask(p.presence.setProfilePrivacy(s(u"me"), s(u"friends_only")));
    } catch (...) {
        // QFAIL returns from the test function, so the handler is restored before it.
        qInstallMessageHandler(previous);
        QFAIL("a presence write failure reached the caller");
    }
    qInstallMessageHandler(previous);
    // A failure is logged exactly once and goes no further than the log.
    QCOMPARE(debugLines.size(), 1);
    QVERIFY2(debugLines.at(0).startsWith(prefix), qPrintable(debugLines.at(0)));
    p.presence.dispose();
}

// The window is open at its far end: with 90 s allowed, an age of 89 s counts and exactly 90 s
// does not. The status is a separate condition, so invisible and offline are absent even at an age
// of 1 s.
void TestPresence::onlineWindowBoundary_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("present");
    QTest::newRow("online 89 s") << s(u"online") << 89 << true;
    QTest::newRow("online exactly 90 s") << s(u"online") << 90 << false;
    QTest::newRow("online 91 s") << s(u"online") << 91 << false;
    QTest::newRow("idle fresh") << s(u"idle") << 1 << true;
    QTest::newRow("dnd fresh") << s(u"dnd") << 1 << true;
    QTest::newRow("invisible fresh") << s(u"invisible") << 1 << false;
    QTest::newRow("offline fresh") << s(u"offline") << 1 << false;
}

void TestPresence::onlineWindowBoundary()
{
    QFETCH(QString, status);
    QFETCH(int, ageSeconds);
    QFETCH(bool, present);
    const core::UtcTime now = core::UtcTime::parseIso(s(u"2026-03-01T12:00:00Z"));
    // The current time is fixed and passed in, which makes the boundary exact. The cast widens the
    // product: in int, ages above 2147 s would overflow when turned into microseconds.
    const core::UtcTime seen = core::UtcTime::fromMicroseconds(now.microseconds() - qint64(ageSeconds) * 1'000'000);
    providers::UserMap users;
    users.insert(s(u"u1"), models::User::fromJson(userRow(s(u"u1"), seen.toIso(), status)));
    const auto result = providers::presentUsers(users, now, std::chrono::seconds(90));
    QCOMPARE(result.contains(s(u"u1")), present);
}

void TestPresence::myStatusFollowsCacheThenService()
{
    ClientFixture f;
    core::ErrorZone zone;
    runTask(providers::initializeBackendClient(f.client));
    providers::AuthProviders auth(f.client, zone);
    providers::PresenceProviders presence(auth, f.client, zone);

    // Nobody signed in.
    QCOMPARE(presence.myStatusProvider.read(), UserStatus::Offline);

    // Signed in: the user's cached entry wins; without one, the service's status.
    f.transport.on("POST", s(u"/auth/v1/token"), 200, tokenAnswer(s(u"access"), s(u"refresh"), kStartSeconds + 3600));
    QJsonObject own = userRow(s(u"me"), f.clock.now().toIso(), s(u"dnd"));
    own.insert(s(u"auth_id"), s(u"u-1"));
    f.transport.on("GET", s(u"auth_id=eq.u-1"), 200, jsonBytes(QJsonArray { own }));
    f.transport.on("GET", s(u"auth_id=eq.u-1"), 200, jsonBytes(QJsonArray { own }));
    // Besides checking the flag, this read starts the current-user provider, which then is in
    // place when the sign-in happens.
    QVERIFY(!auth.isAuthenticatedProvider.read());
    runTask(f.client.auth().signInWithPassword(s(u"ann@example.com"), s(u"pw")));
    QVERIFY(waitUntil([&] { return auth.isAuthenticatedProvider.read(); }));
    // The dnd can only come from the cached row, since the service has not been given a status
    // yet.
    QCOMPARE(presence.myStatusProvider.read(), UserStatus::Dnd);

    // Without the cached entry the value falls back to the service, which is then set to
    // invisible.
    auth.userCacheProvider.get().clear();
    f.transport.on("PATCH", s(u"id=eq.me"), 200, "[]");
    runTask(presence.presenceServiceProvider.get().setStatus(s(u"me"), UserStatus::Invisible));
    QVERIFY(waitUntil([&] { return presence.myStatusProvider.read() == UserStatus::Invisible; }));
    QVERIFY(f.transport.unexpected().isEmpty());
}

void TestPresence::onlineUsersFollowThePresenceMap()
{
    ClientFixture f;
    core::ErrorZone zone;
    runTask(providers::initializeBackendClient(f.client));
    providers::AuthProviders auth(f.client, zone);
    providers::PresenceProviders presence(auth, f.client, zone);
    auto &cache = auth.userCacheProvider.get();
    // Ages count back from the fixture's clock, not from real time: 5 stores a user last seen five
    // seconds before it.
    const auto put = [&](const QString &id, const QString &status, qint64 ageSeconds) {
        const core::UtcTime seen
            = core::UtcTime::fromMicroseconds(f.clock.now().microseconds() - ageSeconds * 1'000'000);
        cache.updateLocal(id, models::User::fromJson(userRow(id, seen.toIso(), status)));
    };
    put(s(u"u1"), s(u"online"), 5);
    put(s(u"u2"), s(u"offline"), 5);
    // Both were seen five seconds ago, but u2 is offline and therefore left out.
    QCOMPARE(presence.presenceMapProvider.read().keys(), QStringList { s(u"u1") });
    QCOMPARE(presence.onlineUsersProvider.read(), QSet<QString> { s(u"u1") });

    QObject context;
    QList<QSet<QString>> published;
    state::watch(&context, presence.onlineUsersProvider, [&](const QSet<QString> &ids) { published.append(ids); });
    // Watching reports the current value at once, so counting starts at one.
    QCOMPARE(published.size(), 1);

    // A newer sighting changes the map, not who is online.
    put(s(u"u1"), s(u"idle"), 1);
    QVERIFY(waitUntil([&] { return presence.presenceMapProvider.read().value(s(u"u1")).status == UserStatus::Idle; }));
    // Gives an unwanted publication the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(published.size(), 1);

    // Both changes are made before the event loop turns and must arrive as one publication. If
    // each were published separately, the count would pass two and the set without u1 would not be
    // the second entry.
    put(s(u"u2"), s(u"dnd"), 1);
    put(s(u"u1"), s(u"invisible"), 1);
    QVERIFY(waitUntil([&] { return published.size() == 2; }));
    QCOMPARE(published.last(), QSet<QString> { s(u"u2") });
    QCOMPARE(presence.presenceMapProvider.read().keys(), QStringList { s(u"u2") });
}
