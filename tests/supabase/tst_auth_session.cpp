/*
 * Checks the life of a login session: restoring, refreshing, retrying, signing in and out, and
 * keeping secrets out of the log. A typical test stores a session, initializes the client, scripts
 * the transport's answers and then moves the manual clock past the token's expiry. It then
 * compares four views of the outcome: the requests sent, the events announced, the session in
 * memory and the one in the store. Answers must be scripted before the step that sends the
 * request.
 */
#include "tst_auth_session.h"

#include "supabase/functions_client.h"
#include "supabase_fixture.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QTest>

using namespace quenli;
using namespace quenli::supabase;
using quenli::testing::ClientFixture;
using quenli::testing::kStartSeconds;
using quenli::testing::runTask;
using quenli::testing::tokenAnswer;
using quenli::testing::waitUntil;
using quenli::testing::waitUntilQuiet;

namespace {

// The lists grow together, so the same index in both describes one announcement.
struct EventLog {
    QList<AuthEvent> events;
    QList<std::optional<Session>> sessions;
};

// Subscribing delivers the latest event during the call itself, so callers can check the log right
// afterwards. The log is held by pointer and must still exist whenever an event is delivered.
void record(AuthClient &auth, QObject *context, EventLog *log)
{
    auth.subscribe(context, [log](AuthEvent event, const std::optional<Session> &session) {
        log->events.append(event);
        log->sessions.append(session);
    });
}

QByteArray bearerOf(const HttpRequest &request)
{
    return request.headers.value("Authorization");
}

// QCoro tasks start when they are created, so both requests are already under way before this body
// runs. Awaiting one after the other just collects the results and does not put the requests in
// sequence.
QCoro::Task<> both(QCoro::Task<QJsonArray> a, QCoro::Task<QJsonArray> b)
{
    co_await std::move(a);
    co_await std::move(b);
}

} // namespace

void TestAuthSession::storedSessionPresentBeforeAnyReply()
{
    ClientFixture f;
    // The token ran out 10 s before the clock's start, so initializing has a reason to refresh.
    f.storeSession(QStringLiteral("access-old"), QStringLiteral("refresh-old"), kStartSeconds - 10);
    // Nothing the network could answer arrives until the end of the test.
    f.transport.hold();
    f.transport.on("POST", QStringLiteral("grant_type=refresh_token"), 200,
        tokenAnswer(QStringLiteral("access-new"), QStringLiteral("refresh-new"), kStartSeconds + 3600));

    runTask(f.client.initialize());
    // The refresh answer is still held back here, so the old token proves that initializing did
    // not wait for the network.
    QVERIFY(f.client.auth().session());
    QCOMPARE(f.client.auth().session()->accessToken, QStringLiteral("access-old"));

    QObject context;
    EventLog log;
    record(f.client.auth(), &context, &log);
    QCOMPARE(log.events, QList<AuthEvent> { AuthEvent::InitialSession });
    QCOMPARE(log.sessions.first()->refreshToken, QStringLiteral("refresh-old"));

    // The expired session's recovery started in the background, not before.
    QCOMPARE(f.transport.count("POST", QStringLiteral("grant_type=refresh_token")), 1);
    f.transport.release();
    QVERIFY(waitUntil([&] { return log.events.size() == 2; }));
    QCOMPARE(log.events.last(), AuthEvent::TokenRefreshed);
    // The refresh token is replaced in the store too; otherwise the next run would start from the
    // old one.
    QCOMPARE(f.storedSession()->refreshToken, QStringLiteral("refresh-new"));

    runTask(f.client.initialize()); // a second call does nothing
    QCOMPARE(log.events.size(), 2);
    QCOMPARE(f.transport.requests().size(), 1);
    // Let the background refresh resume and end before the client goes.
    QVERIFY(waitUntilQuiet());
}

// With nothing stored, the first event still arrives but carries no session, and no request is
// sent.
void TestAuthSession::startWithoutStoredSession()
{
    ClientFixture f;
    runTask(f.client.initialize());
    QObject context;
    EventLog log;
    record(f.client.auth(), &context, &log);
    QCOMPARE(log.events, QList<AuthEvent> { AuthEvent::InitialSession });
    QVERIFY(!log.sessions.first());
    QVERIFY(f.transport.requests().isEmpty());
}

void TestAuthSession::unusableStoredValueIsDiscarded()
{
    ClientFixture f;
    // Both tokens are there but the other fields are missing, so the value cannot become a
    // session.
    runTask(f.secrets.write(testing::kStorageKey, QStringLiteral("{\"access_token\":\"a\",\"refresh_token\":\"r\"}")));
    runTask(f.client.initialize());
    QVERIFY(!f.client.auth().session());
    // The removal may finish after initializing returns, hence the wait.
    QVERIFY(waitUntil([&] { return !f.secrets.entries().contains(testing::kStorageKey); }));
}

void TestAuthSession::headersFollowTheSession()
{
    ClientFixture f;
    runTask(f.client.initialize());
    // A general answer for requests without a scripted one; the password answer added below still
    // reaches the sign-in.
    f.transport.answerEverything(200, "[]");
    runTask(f.client.from(QStringLiteral("users")).select().execute());
    QCOMPARE(f.transport.requests().last().headers.value("apikey"), testing::kAnonKey.toUtf8());
    // Without a session the anonymous key serves both as the API key and as the bearer token.
    QCOMPARE(bearerOf(f.transport.requests().last()), "Bearer " + testing::kAnonKey.toUtf8());

    f.transport.on("POST", QStringLiteral("grant_type=password"), 200,
        tokenAnswer(QStringLiteral("access-1"), QStringLiteral("refresh-1"), kStartSeconds + 3600));
    runTask(f.client.auth().signInWithPassword(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
    runTask(f.client.from(QStringLiteral("users")).select().execute());
    // Signing in changes the bearer token alone; the API key header stays the same.
    QCOMPARE(f.transport.requests().last().headers.value("apikey"), testing::kAnonKey.toUtf8());
    QCOMPARE(bearerOf(f.transport.requests().last()), QByteArray("Bearer access-1"));

    // A caller's own headers win.
    InvokeOptions own;
    own.headers.set("apikey", "caller-key");
    runTask(f.client.functions().invoke(QStringLiteral("login"), QJsonObject {}, own));
    QCOMPARE(f.transport.requests().last().headers.value("apikey"), QByteArray("caller-key"));
    // Headers are overridden one by one: replacing the API key leaves the session's bearer token
    // in place.
    QCOMPARE(bearerOf(f.transport.requests().last()), QByteArray("Bearer access-1"));
    own.headers.set("Authorization", "Bearer caller-token");
    runTask(f.client.functions().invoke(QStringLiteral("login"), QJsonObject {}, own));
    QCOMPARE(bearerOf(f.transport.requests().last()), QByteArray("Bearer caller-token"));
}

void TestAuthSession::expiredTokenRefreshedBeforeNextRequest()
{
    ClientFixture f;
    f.storeSession(QStringLiteral("access-old"), QStringLiteral("refresh-old"), kStartSeconds + 3600);
    runTask(f.client.initialize());
    QObject context;
    EventLog log;
    record(f.client.auth(), &context, &log);

    // The clock now stands at start + 7200 s while the token ended at start + 3600 s, so the next
    // request finds it an hour out of date.
    f.clock.advance(std::chrono::hours(2));
    f.transport.on("POST", QStringLiteral("grant_type=refresh_token"), 200,
        tokenAnswer(QStringLiteral("access-new"), QStringLiteral("refresh-new"), kStartSeconds + 7200 + 3600));
    f.transport.on("GET", QStringLiteral("/rest/v1/users"), 200, "[]");
    runTask(f.client.from(QStringLiteral("users")).select().execute());

    // Request 0 is the refresh and request 1 is the query, which waited for the new token.
    QCOMPARE(f.transport.requests().size(), 2);
    QCOMPARE(f.transport.requests()[0].body, QByteArray("{\"refresh_token\":\"refresh-old\"}"));
    QCOMPARE(bearerOf(f.transport.requests()[1]), QByteArray("Bearer access-new"));
    QCOMPARE(log.events.last(), AuthEvent::TokenRefreshed);
    QCOMPARE(f.storedSession()->accessToken, QStringLiteral("access-new"));
}

// Two queries meet the same expired token. One of them must not start a second refresh, since both
// hold the same refresh token; the expected traffic is one refresh followed by two queries with
// the new token.
void TestAuthSession::concurrentRequestsShareOneRefresh()
{
    ClientFixture f;
    f.storeSession(QStringLiteral("access-old"), QStringLiteral("refresh-old"), kStartSeconds + 3600);
    runTask(f.client.initialize());
    f.clock.advance(std::chrono::hours(2));
    f.transport.on("POST", QStringLiteral("grant_type=refresh_token"), 200,
        tokenAnswer(QStringLiteral("access-new"), QStringLiteral("refresh-new"), kStartSeconds + 7200 + 3600));
    f.transport.on("GET", QStringLiteral("/rest/v1/users"), 200, "[]");
    f.transport.on("GET", QStringLiteral("/rest/v1/servers"), 200, "[]");
    runTask(both(f.client.from(QStringLiteral("users")).select().execute(),
        f.client.from(QStringLiteral("servers")).select().execute()));
    QCOMPARE(f.transport.count("POST", QStringLiteral("grant_type=refresh_token")), 1);
    QCOMPARE(bearerOf(f.transport.requests()[1]), QByteArray("Bearer access-new"));
    QCOMPARE(bearerOf(f.transport.requests()[2]), QByteArray("Bearer access-new"));
}

// The rows are failures that say nothing about the refresh token itself, so the session has to
// survive them.
void TestAuthSession::failedRefreshKeepsSession_data()
{
    QTest::addColumn<int>("status"); // 0: no answer at all
    QTest::newRow("network down") << 0;
    QTest::newRow("server error") << 503;
    QTest::newRow("rate limited") << 429;
}

namespace {

// Each call scripts one failure. Calls add up and are used in order, so a test can queue several
// failures, or a failure followed by a success.
void scriptRefreshFailure(testing::FakeTransport &transport, int status)
{
    if (status == 0)
        transport.onFailure("POST", QStringLiteral("grant_type=refresh_token"));
    else
        transport.on("POST", QStringLiteral("grant_type=refresh_token"), status, "{\"message\":\"upstream down\"}");
}

// A backoff of 1 ms keeps the retries from slowing the tests down.
core::Timings quickRetries()
{
    core::Timings timings;
    timings.authRetryBackoff = std::chrono::milliseconds(1);
    return timings;
}

} // namespace

// Lets the first try and all retries fail, then checks that the query gives up while the session
// stays usable for a later attempt.
void TestAuthSession::failedRefreshKeepsSession()
{
    QFETCH(int, status);
    ClientFixture f(quickRetries());
    f.storeSession(QStringLiteral("access-old"), QStringLiteral("refresh-old"), kStartSeconds + 3600);
    runTask(f.client.initialize());
    QObject context;
    EventLog log;
    record(f.client.auth(), &context, &log);
    f.clock.advance(std::chrono::hours(2));
    // The first try and three retries.
    for (int i = 0; i < 4; ++i)
        scriptRefreshFailure(f.transport, status);

    bool failed = false;
    try {
        runTask(f.client.from(QStringLiteral("users")).select().execute());
    } catch (const core::NetworkError &) {
        // The kind of error must fit the row: no answer gives a NetworkError, while 503 and 429
        // give an AuthError with that status. A mismatch leaves the flag false.
        failed = status == 0;
    } catch (const core::AuthError &e) {
        failed = e.status() == status;
    }
    QVERIFY2(failed, "the request that needed the token fails with the refresh's error");
    // Four tries used up the four scripted failures; a fifth would show up as an unexpected
    // request.
    QCOMPARE(f.transport.count("POST", QStringLiteral("grant_type=refresh_token")), 4);
    QVERIFY(f.transport.unexpected().isEmpty());
    // The query must not go out with the expired token.
    QCOMPARE(f.transport.count("GET", QStringLiteral("/rest/v1/users")), 0);
    QVERIFY(f.client.auth().session());
    QCOMPARE(f.storedSession()->refreshToken, QStringLiteral("refresh-old"));
    // No event follows the first one, so subscribers are not told of a sign-out that did not
    // happen.
    QCOMPARE(log.events, QList<AuthEvent> { AuthEvent::InitialSession });
}

void TestAuthSession::transientRefreshFailureIsRetried_data()
{
    // The same failures apply; here a success follows them.
    failedRefreshKeepsSession_data();
}

// A query made while the background refresh is recovering must wait for the outcome and succeed,
// without the first failure reaching the caller.
void TestAuthSession::transientRefreshFailureIsRetried()
{
    QFETCH(int, status);
    ClientFixture f(quickRetries());
    // Expired before the start: the refresh starts at once in the background.
    f.storeSession(QStringLiteral("access-old"), QStringLiteral("refresh-old"), kStartSeconds - 10);
    // The failure is queued before the success, so the first try fails and the retry gets the new
    // token.
    scriptRefreshFailure(f.transport, status);
    f.transport.on("POST", QStringLiteral("grant_type=refresh_token"), 200,
        tokenAnswer(QStringLiteral("access-new"), QStringLiteral("refresh-new"), kStartSeconds + 3600));
    f.transport.on("GET", QStringLiteral("/rest/v1/users"), 200, "[{\"id\":\"u-1\"}]");
    runTask(f.client.initialize());

    QStringList unhandled;
    // Collects what the detached query throws, since there is no caller to catch it.
    core::ErrorZone zone([&](std::exception_ptr error) { unhandled.append(core::describeException(error)); });
    std::optional<QJsonArray> rows;
    // The client and the result are parameters, not captures: the lambda object is gone after this
    // statement, while the coroutine frame keeps its parameters, here references to objects that
    // outlive the wait.
    core::detach(zone, [](SupabaseClient &client, std::optional<QJsonArray> &rows) -> QCoro::Task<> {
        rows = co_await client.from(QStringLiteral("users")).select().execute();
    }(f.client, rows));

    // Ends on rows or on an error, so a failing query is reported at once instead of running into
    // the time limit.
    QVERIFY(waitUntil([&] { return rows || !unhandled.isEmpty(); }));
    // Comes before the rows are read, because after an error they are still empty.
    QCOMPARE(unhandled, QStringList());
    QCOMPARE(rows->size(), 1);
    QCOMPARE(bearerOf(f.transport.requests().last()), QByteArray("Bearer access-new"));
    QVERIFY(f.client.auth().session());
    QCOMPARE(f.client.auth().lastEvent(), std::optional<AuthEvent>(AuthEvent::TokenRefreshed));
    // The store may be written after the query has finished, so its content is waited for.
    QVERIFY(waitUntil(
        [&] { return f.storedSession() && f.storedSession()->refreshToken == QStringLiteral("refresh-new"); }));
}

// A 400 naming an unknown refresh token is final, unlike the failures above: trying again cannot
// help, so the expired session is dropped. One scripted answer is enough because no retry is
// expected.
void TestAuthSession::refusedRefreshOfExpiredSessionSignsOut()
{
    ClientFixture f;
    f.storeSession(QStringLiteral("access-old"), QStringLiteral("refresh-old"), kStartSeconds + 3600);
    runTask(f.client.initialize());
    QObject context;
    EventLog log;
    record(f.client.auth(), &context, &log);
    f.clock.advance(std::chrono::hours(2));
    f.transport.on("POST", QStringLiteral("grant_type=refresh_token"), 400,
        "{\"code\":\"refresh_token_not_found\",\"message\":\"Invalid Refresh Token: Refresh Token Not Found\"}");
    try {
        runTask(f.client.from(QStringLiteral("users")).select().execute());
        QFAIL("a dead session cannot authorise a request");
    } catch (const core::AuthError &e) {
        QCOMPARE(e.status(), 400);
        // The server's own code reaches the caller, who can tell this case from other refusals.
        QCOMPARE(e.code(), QStringLiteral("refresh_token_not_found"));
    }
    QVERIFY(!f.client.auth().session());
    QCOMPARE(log.events.last(), AuthEvent::SignedOut);
    // Memory is already cleared when the query fails, but the stored copy may go a little later.
    QVERIFY(waitUntil([&] { return !f.storedSession(); }));
}

// Real ticks arrive every 5 ms while expiry is judged by the manual clock, so moving the clock is
// what makes a refresh due. No query is made, which leaves the ticker as the one cause of the
// refresh.
void TestAuthSession::tickerRefreshesAheadOfExpiry()
{
    core::Timings timings;
    timings.authRefreshTick = std::chrono::milliseconds(5);
    ClientFixture f(timings);
    // 100 s left: within the 120 s the ticker looks ahead, outside the 90 s
    // margin of requests.
    f.storeSession(QStringLiteral("access-old"), QStringLiteral("refresh-old"), kStartSeconds + 3600);
    runTask(f.client.initialize());
    QObject context;
    EventLog log;
    record(f.client.auth(), &context, &log);
    // Scripted before the clock moves, because a tick may send the refresh as soon as events run
    // again.
    f.transport.on("POST", QStringLiteral("grant_type=refresh_token"), 200,
        tokenAnswer(QStringLiteral("access-new"), QStringLiteral("refresh-new"), kStartSeconds + 7200));
    // From start + 3600 s this leaves 100 s of life.
    f.clock.advance(std::chrono::seconds(3500));
    QVERIFY(waitUntil([&] { return log.events.size() == 2; }));
    QCOMPARE(log.events.last(), AuthEvent::TokenRefreshed);
    QVERIFY(waitUntilQuiet());
    // The new token ends at start + 7200 s, so 3700 s remain and the ticks that follow must send
    // nothing.
    QCOMPARE(f.transport.requests().size(), 1);
}

// Follows one session through sign-in, a change of user and sign-out, checking the event, the
// bearer token and the stored copy along the way.
void TestAuthSession::signInUpdateAndSignOut()
{
    ClientFixture f;
    runTask(f.client.initialize());
    f.transport.on("POST", QStringLiteral("grant_type=password"), 200,
        tokenAnswer(QStringLiteral("access-1"), QStringLiteral("refresh-1"), kStartSeconds + 3600));
    const Session session
        = runTask(f.client.auth().signInWithPassword(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
    QCOMPARE(session.user.id(), QStringLiteral("u-1"));
    // The session is already stored when the sign-in task ends, so no wait is needed.
    QCOMPARE(f.storedSession()->refreshToken, QStringLiteral("refresh-1"));

    // A late subscriber is told the latest event.
    QObject context;
    EventLog log;
    record(f.client.auth(), &context, &log);
    // The subscriber gets the latest event alone; the earlier initial event is not replayed.
    QCOMPARE(log.events, QList<AuthEvent> { AuthEvent::SignedIn });

    f.transport.on("PUT", QStringLiteral("/auth/v1/user"), 200,
        "{\"id\":\"u-1\",\"email\":\"ann@example.com\",\"user_metadata\":{\"username\":\"ann\"}}");
    const AuthUser user
        = runTask(f.client.auth().updateUser(QJsonObject { { QStringLiteral("password"), QStringLiteral("new-pw") } }));
    QCOMPARE(bearerOf(f.transport.requests().last()), QByteArray("Bearer access-1"));
    QCOMPARE(user.userMetadata().value(QLatin1String("username")).toString(), QStringLiteral("ann"));
    // The update answer carries no tokens, so the user inside the current session has to be
    // replaced while its tokens stay.
    QCOMPARE(f.client.auth().user()->userMetadata(), user.userMetadata());
    QCOMPARE(log.events.last(), AuthEvent::UserUpdated);

    f.transport.on("POST", QStringLiteral("/auth/v1/logout?scope=local"), 204);
    runTask(f.client.auth().signOut());
    // The logout request still needs the access token, so the session may be cleared only after
    // the request has taken it.
    QCOMPARE(bearerOf(f.transport.requests().last()), QByteArray("Bearer access-1"));
    QCOMPARE(log.events.last(), AuthEvent::SignedOut);
    QVERIFY(!f.client.auth().session());
    QVERIFY(!f.storedSession());
}

// A user who signs out offline must still end up signed out here. The failed request neither
// throws out of the task nor keeps the session in memory or in the store.
void TestAuthSession::signOutClearsEvenWhenServerFails()
{
    ClientFixture f;
    f.storeSession(QStringLiteral("access-old"), QStringLiteral("refresh-old"), kStartSeconds + 3600);
    runTask(f.client.initialize());
    f.transport.onFailure("POST", QStringLiteral("/auth/v1/logout"));
    runTask(f.client.auth().signOut());
    QVERIFY(!f.client.auth().session());
    QCOMPARE(f.client.auth().lastEvent(), std::optional<AuthEvent>(AuthEvent::SignedOut));
    QVERIFY(!f.storedSession());
}

// The answer is a bare user without tokens, as when the address must be confirmed first. The
// result then holds a user but no session, the latest event stays the initial one and nothing is
// stored.
void TestAuthSession::signUpWithoutSessionAnnouncesNothing()
{
    ClientFixture f;
    runTask(f.client.initialize());
    f.transport.on("POST", QStringLiteral("/auth/v1/signup"), 200,
        "{\"id\":\"u-9\",\"email\":\"bo@example.com\",\"confirmation_sent_at\":\"2026-01-01T00:00:00Z\"}");
    const SignUpResult result = runTask(f.client.auth().signUp(QStringLiteral("bo@example.com"), QStringLiteral("pw"),
        QJsonObject { { QStringLiteral("username"), QStringLiteral("bo") } }));
    QVERIFY(!result.session);
    QCOMPARE(result.user.id(), QStringLiteral("u-9"));
    QCOMPARE(f.client.auth().lastEvent(), std::optional<AuthEvent>(AuthEvent::InitialSession));
    QVERIFY(!f.storedSession());
}

void TestAuthSession::sessionSurvivesRestart()
{
    ClientFixture first;
    runTask(first.client.initialize());
    first.transport.on("POST", QStringLiteral("grant_type=refresh_token"), 200,
        tokenAnswer(QStringLiteral("access-1"), QStringLiteral("refresh-1"), kStartSeconds + 3600));
    // A refresh token alone is enough: it is exchanged for a full session, which is then stored.
    runTask(first.client.auth().setSession(QStringLiteral("refresh-0")));

    // The next run starts from what the first left in the store.
    testing::FakeTransport transport;
    core::ManualClock clock(first.clock.now());
    // The second client shares just the secret store with the first and has its own transport and
    // clock. The first fixture is declared earlier, so its store outlives this client.
    SupabaseClient next(ClientOptions { testing::kBaseUrl, testing::kAnonKey }, transport, first.secrets, clock);
    runTask(next.initialize());
    QVERIFY(next.auth().session());
    QCOMPARE(next.auth().session()->accessToken, QStringLiteral("access-1"));
    QCOMPARE(next.auth().user()->id(), QStringLiteral("u-1"));
    // The clock was copied, so the token still has 3600 s left and restoring it needs no request.
    QVERIFY(transport.requests().isEmpty());
}

namespace {

// A Qt message handler is a plain function without user data, so the target list is reached
// through this pointer. It is set only while the handler is installed.
QStringList *g_lines = nullptr;

void captureHandler(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // The raw message, before any masking: nothing secret may reach a log call.
    g_lines->append(QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message);
}

} // namespace

// Plants the word SECRET in the key, the password and all tokens, runs the calls that handle them
// with logging turned on, and searches each captured line for it.
void TestAuthSession::logHoldsNoSecrets()
{
    QStringList lines;
    // Set before the handler is installed, because the handler uses the pointer without checking
    // it.
    g_lines = &lines;
    QLoggingCategory::setFilterRules(QStringLiteral("quenli.*=true"));
    const QtMessageHandler previous = qInstallMessageHandler(captureHandler);
    {
        // The inner scope destroys the client while messages are still captured, so lines logged
        // during its teardown are checked too.
        ClientFixture f;
        runTask(f.client.initialize());
        f.transport.on("POST", QStringLiteral("grant_type=password"), 200,
            tokenAnswer(QStringLiteral("access-SECRET-1"), QStringLiteral("refresh-SECRET-1"), kStartSeconds + 3600));
        runTask(f.client.auth().signInWithPassword(QStringLiteral("ann@example.com"), QStringLiteral("pw-SECRET")));
        // Two hours on, the first token has expired, so the query below also logs a refresh.
        f.clock.advance(std::chrono::hours(2));
        f.transport.on("POST", QStringLiteral("grant_type=refresh_token"), 200,
            tokenAnswer(
                QStringLiteral("access-SECRET-2"), QStringLiteral("refresh-SECRET-2"), kStartSeconds + 7200 + 3600));
        f.transport.on("GET", QStringLiteral("/rest/v1/users"), 200, "[]");
        runTask(
            f.client.from(QStringLiteral("users")).select().eq(QStringLiteral("id"), QStringLiteral("u-1")).execute());
        // A refusal echoing the token back must not carry it into the log either.
        f.transport.on("POST", QStringLiteral("/auth/v1/logout"), 500, "{\"message\":\"boom\"}");
        runTask(f.client.auth().signOut());
    }
    // The old handler returns before the pointer is cleared, so no message can reach a null list.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    g_lines = nullptr;

    // Without a minimum, an empty log would pass the search below and prove nothing.
    QVERIFY(lines.size() >= 4); // sign-in, refresh, the request, sign-out
    for (const QString &line : std::as_const(lines))
        QVERIFY2(!line.contains(QLatin1String("SECRET")), qPrintable(line));
}
