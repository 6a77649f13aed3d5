/*
 * Tests the database layer against a real PostgreSQL server, from single connections through
 * pipelines and transactions up to the connection pool. The tests share one backend but open their
 * own connections or pools, so a table that is not temporary outlives its test and needs a name of
 * its own. Coroutines are driven to their end by runTask(), or started and watched with
 * waitUntil() where several must overlap. Many tests use a pool of one connection, so that
 * whatever one user leaves behind would meet the next.
 */
#include "tst_db_layer.h"

#include "gateway/db/transaction.h"
#include "support/coro_test.h"
#include "support/tcp_proxy.h"

#include <QCoroTimer>
#include <QTest>

#include <chrono>
#include <numeric>
#include <vector>

using namespace quenli::gateway;
using quenli::testing::runTask;
using quenli::testing::waitUntil;

namespace {

// Runs one statement in a transaction of its own. If it throws, commit() is never reached and the
// transaction is dropped uncommitted. The caller and the SQL are taken by value, so they live in
// the coroutine's frame across suspensions, while the pool must outlive the task.
QCoro::Task<db::PgResult> runAs(db::DbPool &pool, Caller caller, QByteArray sql)
{
    db::Transaction tx = co_await db::Transaction::begin(pool, caller);
    const db::PgResult result = co_await tx.exec(std::move(sql));
    co_await tx.commit();
    co_return result;
}

} // namespace

void TestDbLayer::initTestCase()
{
    // These are the options RestFixture uses for its fixture kind.
    m_backend = std::make_unique<quenli::testing::LocalBackend>(quenli::testing::LocalBackend::Options { false, true });
    QVERIFY2(m_backend->isRunning(), qPrintable(m_backend->errorString()));
}

void TestDbLayer::cleanupTestCase()
{
    m_backend.reset();
}

void TestDbLayer::runsAsTheCallerWithItsClaims()
{
    // With a single connection, the second request below has to reuse the one that just carried
    // the user's role and claims.
    db::DbPool pool(m_backend->dbUrl(), 1);
    QVERIFY(pool.open());
    Caller user;
    user.role = QStringLiteral("authenticated");
    user.claims = { { QStringLiteral("sub"), QStringLiteral("6f1c0c4e-0000-4000-8000-000000000001") },
        { QStringLiteral("role"), QStringLiteral("authenticated") } };
    db::PgResult result = runTask(runAs(pool, user, "select current_user, auth.uid()::text, auth.role()"));
    QCOMPARE(result.text(0, 0), QStringLiteral("authenticated"));
    QCOMPARE(result.text(0, 1), QStringLiteral("6f1c0c4e-0000-4000-8000-000000000001"));
    QCOMPARE(result.text(0, 2), QStringLiteral("authenticated"));

    // The settings last one transaction: the next caller on the same connection starts clean.
    result = runTask(runAs(pool, Caller {}, "select current_user, auth.uid() is null, current_setting('TimeZone')"));
    // A default Caller runs as anon. PostgreSQL writes a true boolean as t in text form.
    QCOMPARE(result.text(0, 0), QStringLiteral("anon"));
    QCOMPARE(result.text(0, 1), QStringLiteral("t"));
    QCOMPARE(result.text(0, 2), QStringLiteral("UTC"));
}

void TestDbLayer::rollsBackUnlessCommitted()
{
    db::DbPool pool(m_backend->dbUrl(), 1);
    QVERIFY(pool.open());
    runTask([](db::DbPool &pool) -> QCoro::Task<> {
        db::Transaction tx = co_await db::Transaction::beginPrivileged(pool);
        co_await tx.exec("create table db_layer_probe (v text)");
        co_await tx.commit();
        // The pool has one connection and tx is still in scope, so this begin can only go ahead
        // because commit() already gave the connection back.
        db::Transaction abandoned = co_await db::Transaction::beginPrivileged(pool);
        co_await abandoned.exec("insert into db_layer_probe values ('lost')");
    }(pool));
    // A failed statement leaves the connection usable too.
    QVERIFY_THROWS_EXCEPTION(db::PgError, runTask(runAs(pool, Caller {}, "select 1/0")));
    // Reading needs no commit. A count of 0 shows two things: the table's creation was committed,
    // and the abandoned insert was not.
    const db::PgResult rows = runTask([](db::DbPool &pool) -> QCoro::Task<db::PgResult> {
        db::Transaction tx = co_await db::Transaction::beginPrivileged(pool);
        co_return co_await tx.exec("select count(*) from db_layer_probe");
    }(pool));
    QCOMPARE(rows.text(0, 0), QStringLiteral("0"));
}

// A request sent in one round trip (begin, claims, statement, commit) whose
// statement fails after writing: nothing of it stays, and the next request on
// the same connection runs with its own role and claims only.
void TestDbLayer::failedRequestLeavesNothingBehind()
{
    db::DbPool pool(m_backend->dbUrl(), 1);
    QVERIFY(pool.open());
    runTask([](db::DbPool &pool) -> QCoro::Task<> {
        db::Transaction tx = co_await db::Transaction::beginPrivileged(pool);
        co_await tx.exec("create table db_layer_failed (v text)");
        // Both roles need rights on the table. Without them the user's insert would be refused
        // before it wrote, and anon could not count the rows at the end.
        co_await tx.exec("grant select, insert on db_layer_failed to anon, authenticated");
        co_await tx.commit();
    }(pool));
    Caller user;
    user.role = QStringLiteral("authenticated");
    user.claims = { { QStringLiteral("sub"), QStringLiteral("6f1c0c4e-0000-4000-8000-000000000002") },
        { QStringLiteral("role"), QStringLiteral("authenticated") } };
    // The inner insert writes the caller's id and returns it, then the outer select casts that
    // text to int. A UUID is no integer, so the error, 22P02 for an invalid text representation,
    // comes after the row was written.
    try {
        runTask(db::Transaction::runAlone(pool, user,
            "with written as (insert into db_layer_failed values (auth.uid()::text) returning v)"
            " select v::int from written",
            {}));
        QFAIL("the statement did not fail");
    } catch (const db::PgError &error) {
        QCOMPARE(error.sqlState(), QStringLiteral("22P02"));
    }
    // The second argument of current_setting turns an unset name into null instead of an error,
    // and coalesce makes that an empty string. The check below only asks that the former user's id
    // is gone.
    const db::PgResult next = runTask(db::Transaction::runAlone(pool, Caller {},
        "select current_user, auth.uid() is null, coalesce(current_setting('request.jwt.claims', true), ''),"
        " (select count(*) from db_layer_failed)",
        {}));
    QCOMPARE(next.text(0, 0), QStringLiteral("anon"));
    QCOMPARE(next.text(0, 1), QStringLiteral("t"));
    QVERIFY(!next.text(0, 2).contains(u"6f1c0c4e"));
    QCOMPARE(next.text(0, 3), QStringLiteral("0"));
}

void TestDbLayer::bindsValuesBinarySafe()
{
    db::PgConnection connection;
    QVERIFY(connection.open(m_backend->dbUrl()));
    // The length is given because the second byte is zero, where a plain C string would end. The
    // seven bytes also hold a quote, a backslash, a double quote and 0xff, which is not valid
    // UTF-8.
    const QByteArray bytes("a\0b'\\\"\xff", 7);
    QList<db::PgParam> params;
    // The parameter built without a value stands for SQL null, which the last column checks.
    params << db::PgParam::bytes(bytes) << db::PgParam(QStringLiteral("'; drop table x; -- ü")) << db::PgParam();
    const db::PgResult result = runTask(
        connection.exec("select length($1::bytea), encode($1::bytea, 'hex'), $2::text, $3::text is null", params));
    QCOMPARE(result.text(0, 0), QStringLiteral("7"));
    QCOMPARE(result.value(0, 1), bytes.toHex());
    QCOMPARE(result.text(0, 2), QStringLiteral("'; drop table x; -- ü"));
    QCOMPARE(result.text(0, 3), QStringLiteral("t"));
}

void TestDbLayer::reportsDatabaseErrors()
{
    db::PgConnection connection;
    QVERIFY(connection.open(m_backend->dbUrl()));
    // The four fields get different values, so a mix-up between them would show.
    try {
        runTask(connection.exec(
            "do $$ begin raise exception 'refused' using errcode = '42501', detail = 'why', hint = 'how'; end $$"));
        QFAIL("no error");
    } catch (const db::PgError &error) {
        QCOMPARE(error.sqlState(), QStringLiteral("42501"));
        QCOMPARE(error.message(), QStringLiteral("refused"));
        QCOMPARE(error.detail(), QStringLiteral("why"));
        QCOMPARE(error.hint(), QStringLiteral("how"));
    }
    QString failure;
    // No server is expected on port 1, so opening fails and fills in the message. Running a
    // statement on the unopened connection must then throw rather than wait.
    db::PgConnection unreachable;
    QVERIFY(!unreachable.open(QStringLiteral("postgresql://postgres@127.0.0.1:1/postgres"), &failure));
    QVERIFY(!failure.isEmpty());
    QVERIFY_THROWS_EXCEPTION(db::PgError, runTask(unreachable.exec("select 1")));
}

namespace {

// Runs the statements as one pipeline and waits for it. Results stand in statement order, so at(1)
// belongs to the second statement. A failure throws, and no partial list is returned.
QList<db::PgResult> pipeline(db::PgConnection &connection, const QList<db::PgStatement> &statements)
{
    return runTask(connection.execPipeline(statements));
}

// Gives the error's SQLSTATE, or an empty string if every statement succeeded.
QString sqlStateOf(db::PgConnection &connection, const QList<db::PgStatement> &statements)
{
    try {
        pipeline(connection, statements);
    } catch (const db::PgError &error) {
        return error.sqlState();
    }
    return {};
}

// The view lists this session's prepared statements only. The query goes through the same pipeline
// and is prepared too, so the first call adds it and later calls find it counted. Take a baseline
// with this function before comparing.
int preparedOnServer(db::PgConnection &connection)
{
    return pipeline(connection, { { "select count(*) from pg_prepared_statements", {} } }).at(0).value(0, 0).toInt();
}

} // namespace

// A statement sent again runs as prepared; a statement that fails, before or
// after its preparation, fails the same way each time and leaves the
// connection's later statements working; one whose plan a change of table
// no longer fits fails once and is prepared afresh.
void TestDbLayer::pipelinesPrepareOnceAndRecoverFromFailures()
{
    db::PgConnection connection;
    QVERIFY(connection.open(m_backend->dbUrl()));
    // A temporary table belongs to its session, so the name cannot clash with other tests. Its
    // single row holds 1, which makes the read below return 1 + 41 = 42.
    pipeline(connection, { { "create temporary table probe (a int)", {} }, { "insert into probe values (1)", {} } });
    const QList<db::PgStatement> read { { "begin", {} }, { "select a + $1::int from probe", { db::PgParam("41") } },
        { "commit", {} } };
    const int before = preparedOnServer(connection);
    // Three rounds send nine statements but only three different texts, so the server's count may
    // grow by three and no more.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(pipeline(connection, read).at(1).text(0, 0), QStringLiteral("42"));
    QCOMPARE(preparedOnServer(connection), before + 3); // begin, the read, commit; the count's own is older

    // The unknown column is rejected while parsing, with 42703. The other list parses well and
    // fails when it runs: a is 1, so 1 - 1 gives a division by zero, 22012.
    const QList<db::PgStatement> unparsable { { "select nonsense from probe", {} } };
    const QList<db::PgStatement> failsLater { { "begin", {} },
        { "select 1 / (a - $1::int) from probe", { db::PgParam("1") } }, { "commit", {} } };
    // The second round meets whatever the first left in the connection's record of prepared
    // statements.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(sqlStateOf(connection, unparsable), QStringLiteral("42703"));
        QCOMPARE(sqlStateOf(connection, failsLater), QStringLiteral("22012"));
        // The failure came between begin and commit, so the commit was not carried out and the
        // transaction is still open in its failed state. The connection has to leave it before the
        // next begin.
        connection.recover();
        QCOMPARE(pipeline(connection, read).at(1).text(0, 0), QStringLiteral("42"));
    }

    const QList<db::PgStatement> all { { "select * from probe", {} } };
    QCOMPARE(pipeline(connection, all).at(0).columns(), 1);
    pipeline(connection, { { "alter table probe add column b text default 'x'", {} } });
    // The prepared select was planned for one column. The server may refuse to run it with 0A000
    // now that its result has two, so this attempt may fail once, but the next must return both
    // columns.
    const QString changed = sqlStateOf(connection, all);
    QVERIFY2(changed.isEmpty() || changed == u"0A000", qPrintable(changed));
    QCOMPARE(pipeline(connection, all).at(0).columns(), 2);
}

// Past its bound the connection closes the least recently used statements on
// the server, so a stream of one-off texts does not grow it without end,
// while a statement in steady use stays prepared.
void TestDbLayer::preparedStatementsStayBounded()
{
    db::PgConnection connection;
    QVERIFY(connection.open(m_backend->dbUrl()));
    const db::PgStatement hot { "select 'hot', $1::text", { db::PgParam("x") } };
    // Looks the statement up by its text and returns when it was prepared. Closing and preparing
    // it again would give a later time, so an unchanged value proves that it stayed.
    const auto preparedAt = [&] {
        return pipeline(connection,
            { { "select prepare_time::text from pg_prepared_statements where statement = $1",
                { db::PgParam(hot.sql) } } })
            .at(0)
            .text(0, 0);
    };
    pipeline(connection, { hot });
    const QString first = preparedAt();
    QVERIFY(!first.isEmpty());
    // Each round brings a new text, for i = 7 "select 7 + $1::int" with the answer 8, and then
    // uses the hot statement again, which keeps it among the recently used.
    for (int i = 0; i < 400; ++i) {
        const QByteArray sql = "select " + QByteArray::number(i) + " + $1::int";
        QCOMPARE(pipeline(connection, { { sql, { db::PgParam("1") } }, hot }).at(0).value(0, 0).toInt(), i + 1);
    }
    const int held = preparedOnServer(connection);
    // More than 400 texts were sent. The lower limit shows that statements are kept at all, the
    // upper one that old ones are closed.
    QVERIFY2(held > 100 && held <= 258, QByteArray::number(held).constData());
    QCOMPARE(preparedAt(), first);
}

void TestDbLayer::deliversNotifications()
{
    db::PgConnection listener;
    db::PgConnection sender;
    QVERIFY(listener.open(m_backend->dbUrl()) && sender.open(m_backend->dbUrl()));
    QStringList received;
    connect(&listener, &db::PgConnection::notification, this,
        [&](const QString &channel, const QString &payload) { received.append(channel + u':' + payload); });
    // This must finish before the sender notifies, since PostgreSQL delivers a notification only
    // to sessions already listening.
    runTask(listener.exec("listen probe"));
    QList<db::PgParam> params;
    params << db::PgParam("42");
    // The NOTIFY command takes no bound parameters, so the payload goes through the pg_notify
    // function.
    runTask(sender.exec("select pg_notify('probe', $1)", params));
    // Arrives while the listener is idle, between statements.
    QVERIFY(waitUntil([&] { return !received.isEmpty(); }));
    QCOMPARE(received, QStringList { QStringLiteral("probe:42") });
}

void TestDbLayer::poolWaitsForAFreeConnection()
{
    db::DbPool pool(m_backend->dbUrl(), 1);
    QVERIFY(pool.open());
    QStringList order;
    auto job = [&](QString name, QByteArray sql) -> QCoro::Task<> {
        db::Transaction tx = co_await db::Transaction::beginPrivileged(pool);
        order.append(name + QStringLiteral(" started"));
        co_await tx.exec(std::move(sql));
        co_await tx.commit();
        order.append(name + QStringLiteral(" done"));
    };
    bool bothDone = false;
    // A named closure: its captures must outlive the suspended coroutine.
    auto both = [&]() -> QCoro::Task<> {
        // A QCoro task starts running when it is called, not when it is awaited. The second job
        // therefore already asks for the only connection while the first still holds it.
        auto first = job(QStringLiteral("first"), "select 1");
        auto second = job(QStringLiteral("second"), "select 1");
        co_await std::move(first);
        co_await std::move(second);
        bothDone = true;
    };
    both();
    QVERIFY(waitUntil([&] { return bothDone; }));
    // The second job may start only after the first has passed its commit and noted that it is
    // done, so the two must not interleave.
    QCOMPARE(order,
        (QStringList { QStringLiteral("first started"), QStringLiteral("first done"), QStringLiteral("second started"),
            QStringLiteral("second done") }));
}

void TestDbLayer::poolServesABurstLargerThanItself()
{
    db::DbPool pool(m_backend->dbUrl(), 3);
    QVERIFY(pool.open());
    constexpr int kJobs = 40;
    QList<int> started;
    int done = 0;
    auto job = [&](int index) -> QCoro::Task<> {
        db::DbLease lease = co_await pool.acquire();
        started.append(index);
        // Holds the lease until the event loop runs: on a busy machine the
        // statement's answer can already be there when it is first read.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await lease.connection()->exec("select pg_sleep(0.002)");
        lease.release();
        ++done;
    };
    // Keeps the started tasks together until the test ends. The jobs refer to local variables, so
    // the test waits for all of them before it returns.
    std::vector<QCoro::Task<>> jobs;
    for (int i = 0; i < kJobs; ++i)
        jobs.push_back(job(i));
    // All jobs have run up to their first wait by now: three hold a connection and the other 37
    // are queued.
    QCOMPARE(pool.waiting(), qsizetype(kJobs - 3));
    QVERIFY(waitUntil([&] { return done == kJobs; }));
    QCOMPARE(pool.waiting(), qsizetype(0));
    // First come, first served.
    QList<int> inOrder(kJobs);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    QCOMPARE(started, inOrder);
}

void TestDbLayer::poolHandsOutTheConnectionGivenBackLast()
{
    db::DbPool pool(m_backend->dbUrl(), 3);
    QVERIFY(pool.open());
    const auto take = [&]() { return runTask(pool.acquire()); };
    // One caller after another stays on one connection rather than cycling
    // through the pool.
    db::PgConnection *steady = nullptr;
    // The lease ends with each round, so its connection is back in the pool before the next
    // take().
    for (int i = 0; i < 4; ++i) {
        db::DbLease lease = take();
        if (i == 0)
            steady = lease.connection();
        QCOMPARE(lease.connection(), steady);
    }
    // Two leases held together must have different connections. The second is released last, so
    // its connection is the one expected next, not the one that has been idle longest.
    db::DbLease first = take();
    db::DbLease second = take();
    QVERIFY(first.connection() != second.connection());
    db::PgConnection *last = second.connection();
    first.release();
    second.release();
    QCOMPARE(take().connection(), last);
}

void TestDbLayer::poolReconnectsWhenTheDatabaseIsBack()
{
    quenli::testing::TcpProxy proxy(m_backend->dbPort());
    QVERIFY(proxy.listen());
    // Only the port changes, which sends the pool's connections through the proxy while the rest
    // of the address stays the same.
    QUrl url(m_backend->dbUrl());
    url.setPort(proxy.port());
    db::DbPool pool(url.toString(), 2);
    // Short delays keep the wait for a new connection well within the test's time limit.
    pool.setReconnectDelays({ 10, 50 });
    QVERIFY(pool.open());
    auto select = [&]() -> QCoro::Task<QString> {
        db::DbLease lease = co_await pool.acquire();
        const db::PgResult result = co_await lease.connection()->exec("select 'up'");
        co_return result.text(0, 0);
    };
    // Turns either outcome into a string to compare: up when the query worked, otherwise the
    // SQLSTATE. During the outage that is 08006, a connection failure.
    auto answer = [&] {
        try {
            return runTask(select());
        } catch (const db::PgError &error) {
            return error.sqlState();
        }
    };
    QCOMPARE(answer(), QStringLiteral("up"));

    proxy.cut();
    // Polled, because the pool need not have noticed the cut by the first attempt.
    QVERIFY(waitUntil([&] { return answer() == u"08006"; }));
    // Still away for a while: every attempt fails the same way, none hangs.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(answer(), QStringLiteral("08006"));

    QVERIFY(proxy.restore());
    QVERIFY2(waitUntil([&] { return answer() == u"up"; }, 5000), "the pool did not reconnect");
    // Asks once more, so that a single lucky answer is not enough.
    QCOMPARE(answer(), QStringLiteral("up"));
}
