// The local backend under load and faults, against a gateway process:
//   reads: 1,000 authenticated reads sent at once on their own connections;
//   rejoin: 300 sockets joined to a channel, the gateway restarted, all rejoin;
//   db_restart: PostgreSQL killed and started again while readers keep asking
//   and a subscriber follows messages inserted right before the kill;
//   kill_during_writes: four writers post messages through the gateway while
//   the postmaster is killed, on a backend with the settings scripts/run uses:
//   every message answered 201 must be stored;
//   anonymous_uploads: eight 60 MB anonymous uploads at once: the gateway's
//   peak resident memory above idle (target: under 200 MB).

#include "gateway/config.h"
#include "gateway/db/pg_connection.h"
#include "gateway/jwt.h"
#include "support/coro_test.h"
#include "support/local_backend.h"

#include "result_line.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <memory>
#include <vector>

using namespace quenli;

namespace {

// Drives the query to its end before returning, so callers run their statements strictly one after
// another. Every parameter is bound from a QString, which is why the statements cast with
// $1::uuid. An empty string stands for "no row", so inserts without "returning" give that too.
QString one(gateway::db::PgConnection &db, const char *sql, const QStringList &params = {})
{
    QList<gateway::db::PgParam> bound;
    for (const QString &param : params)
        bound << gateway::db::PgParam(param);
    const gateway::db::PgResult result = testing::runTask(db.exec(QByteArray(sql), bound));
    return result.rows() > 0 ? result.text(0, 0) : QString();
}

// Members are destroyed in reverse order, so the database connection goes before the backend it
// talks to.
struct World {
    explicit World(testing::LocalBackend::Options options = {})
        : backend(options)
    {
    }
    testing::LocalBackend backend;
    gateway::db::PgConnection db;
    QString channel;
    QString token; // a member's
    QString authorId; // the owner's profile id
    QString memberId; // the member's, whose token `token` is
};

// An owner and a member on one server with one channel.
bool build(World &world, benchmark::State &state)
{
    QString error;
    // The order matters: the connection is tried only once the backend runs, and the message below
    // is picked by which of the two failed.
    if (!world.backend.isRunning() || !world.db.open(world.backend.dbUrl(), &error)) {
        state.SkipWithError(qPrintable(world.backend.isRunning() ? error : world.backend.errorString()));
        return false;
    }
    QStringList authIds;
    for (int i = 0; i < 2; ++i) {
        const QString authId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        one(world.db,
            "insert into auth.users (id, email, raw_user_meta_data)"
            " values ($1::uuid, $2, jsonb_build_object('username', $3::text))",
            { authId, QStringLiteral("load%1@example.test").arg(i), QStringLiteral("load_%1").arg(i) });
        authIds << authId;
    }
    // Nothing here inserts into public.users: the profile row has to appear in the database as a
    // result of the auth.users insert above.
    world.authorId = one(world.db, "select id::text from public.users where auth_id = $1::uuid", { authIds[0] });
    const QString member = one(world.db, "select id::text from public.users where auth_id = $1::uuid", { authIds[1] });
    world.memberId = member;
    const QString server = one(world.db,
        "insert into public.servers (name, owner_id) values ('Load', $1::uuid) returning id::text", { world.authorId });
    one(world.db,
        "insert into public.server_members (server_id, user_id) values ($1::uuid, $2::uuid), ($1::uuid, $3::uuid)",
        { server, world.authorId, member });
    world.channel = one(world.db,
        "insert into public.channels (server_id, name) values ($1::uuid, 'general') returning id::text", { server });
    const gateway::Config config = gateway::Config::defaults();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Signed here rather than fetched by a login, so it holds only while the gateway verifies with
    // the default configuration's secret. "sub" is the second auth id, the member's, and must
    // agree with memberId. Two hours of validity outlasts the waits in these benchmarks.
    world.token = QString::fromUtf8(gateway::jwt::sign(
        { { QStringLiteral("sub"), authIds[1] }, { QStringLiteral("role"), QStringLiteral("authenticated") },
            { QStringLiteral("aud"), QStringLiteral("authenticated") }, { QStringLiteral("iat"), now },
            { QStringLiteral("exp"), now + 7200 } },
        config.jwtSecret));
    return true;
}

QByteArray readRequest(const World &world)
{
    // "Connection: close" keeps each request on a connection of its own.
    return "GET /rest/v1/messages?select=id,content&channel_id=eq." + world.channel.toUtf8()
        + "&limit=20 HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + world.backend.anonKey().toUtf8()
        + "\r\nAuthorization: Bearer " + world.token.toUtf8() + "\r\nConnection: close\r\n\r\n";
}

// Sends `count` requests at once; the statuses (0: no answer) and the slowest answer.
QList<int> burst(const World &world, int count, qint64 *slowestMs)
{
    // The slowest time is only ever raised, so the caller has to start *slowestMs at 0. It covers
    // answered requests alone; one without an answer leaves no trace in it.
    const QUrl url = world.backend.url();
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    QList<int> statuses(count, 0);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket *raw = socket.get();
        const QByteArray request = readRequest(world);
        QObject::connect(raw, &QTcpSocket::connected, raw, [raw, request] { raw->write(request); });
        QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, &statuses, i, &clock, slowestMs] {
            // A status line can arrive in pieces, so nothing is read until a whole line is there.
            // The zero test keeps the first answer if the signal fires again.
            if (statuses[i] == 0 && raw->canReadLine()) {
                // In "HTTP/1.1 200 OK" the status starts at offset 9, after "HTTP/1.1 " with its
                // space, so mid(9, 3) gives "200".
                statuses[i] = raw->readLine().mid(9, 3).toInt();
                *slowestMs = std::max(*slowestMs, clock.elapsed());
                // The rest of the answer is of no interest; dropping the connection at once frees
                // it on both sides while the others are still waiting.
                raw->abort();
            }
        });
        raw->connectToHost(QHostAddress::LocalHost, quint16(url.port()));
        sockets.push_back(std::move(socket));
    }
    // Runs the event loop the sockets depend on. One request that gets no answer holds the wait
    // for the full 60 s and keeps its 0.
    testing::waitUntil([&] { return !statuses.contains(0); }, 60000);
    return statuses;
}

// The database and gateway are set up before the timed loop. A status other than 200 is an answer
// too: with 990 times 200, 6 times 500 and 4 without an answer, the counters read answered_200 990
// and unanswered 4.
void reads(benchmark::State &state)
{
    World world;
    if (!build(world, state))
        return;
    for (auto _ : state) {
        qint64 slowest = 0;
        const QList<int> statuses = burst(world, 1000, &slowest);
        state.counters["requests"] = double(statuses.size());
        state.counters["answered_200"] = double(statuses.count(200));
        state.counters["unanswered"] = double(statuses.count(0));
        state.counters["slowest_ms"] = double(slowest);
    }
}

// follow() hands references to this object to its socket's handlers, so it must stay at the same
// address for as long as the socket lives. "joins" counts every accepted join, while "joined" is
// cleared on each drop; both are needed to tell a rejoin from the first join.
struct Subscriber {
    std::unique_ptr<QWebSocket> socket;
    int joins = 0;
    bool joined = false;
};

// Opens and joins; on a closed socket opens again after a short pause, as clients do.
void follow(Subscriber &subscriber, const QUrl &url, const QString &topic, const QString &token)
{
    subscriber.socket = std::make_unique<QWebSocket>();
    QWebSocket *socket = subscriber.socket.get();
    // Fires on every successful open, not just the first, so a reopened socket sends its join
    // again without further code.
    QObject::connect(socket, &QWebSocket::connected, socket, [socket, topic, token] {
        const QJsonObject binding { { QStringLiteral("event"), QStringLiteral("*") },
            { QStringLiteral("schema"), QStringLiteral("public") },
            { QStringLiteral("table"), QStringLiteral("messages") } };
        const QJsonObject join { { QStringLiteral("topic"), topic },
            { QStringLiteral("event"), QStringLiteral("phx_join") }, { QStringLiteral("ref"), QStringLiteral("1") },
            { QStringLiteral("join_ref"), QStringLiteral("1") },
            { QStringLiteral("payload"),
                QJsonObject { { QStringLiteral("access_token"), token },
                    { QStringLiteral("config"),
                        QJsonObject { { QStringLiteral("postgres_changes"), QJsonArray { binding } } } } } } };
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [&subscriber](const QString &text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        // The reply is matched to the join by its ref. Each connection sends a single join, so the
        // same "1" can serve again after a reconnect.
        if (frame.value(u"event").toString() == u"phx_reply" && frame.value(u"ref").toString() == u"1"
            && frame.value(u"payload").toObject().value(u"status").toString() == u"ok") {
            subscriber.joined = true;
            ++subscriber.joins;
        }
    });
    // A dropped connection may report both an error and a disconnect, so two timers can be pending
    // for one drop. The first reopens the socket, and the second then finds it no longer
    // unconnected and does nothing. An attempt that fails reports an error and comes back here, so
    // tries go on until the gateway answers. The socket is the timer's context: once it is
    // destroyed, a pending retry no longer fires.
    auto retry = [socket, &subscriber, url] {
        subscriber.joined = false;
        QTimer::singleShot(200, socket, [socket, url] {
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->open(url);
        });
    };
    QObject::connect(socket, &QWebSocket::disconnected, socket, retry);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket, retry);
    socket->open(url);
}

QUrl socketUrl(const World &world)
{
    QUrl url = world.backend.url();
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/realtime/v1/websocket"));
    // Version 1.0.0 of the Phoenix protocol carries each message as a JSON object, the form
    // follow() sends and parses; 2.0.0 uses arrays.
    url.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(world.backend.anonKey()));
    return url;
}

void rejoin(benchmark::State &state)
{
    World world;
    if (!build(world, state))
        return;
    constexpr int kSockets = 300;
    for (auto _ : state) {
        // Sized once and never grown, since the handlers hold references to the elements.
        std::vector<Subscriber> subscribers(kSockets);
        for (Subscriber &subscriber : subscribers)
            follow(subscriber, socketUrl(world), QStringLiteral("realtime:room"), world.token);
        // Right after the restart a socket may not have noticed the drop and still have "joined"
        // set from its first join. Asking for two joins rules that out, and asking for "joined" as
        // well rules out a socket that has dropped again.
        auto allJoined = [&](int joins) {
            return std::all_of(subscribers.begin(), subscribers.end(),
                [joins](const Subscriber &s) { return s.joined && s.joins >= joins; });
        };
        if (!testing::waitUntil([&] { return allJoined(1); }, 60000)) {
            state.SkipWithError("not every socket joined");
            return;
        }
        // Started before the restart, so the time reported includes the gateway's own stop and
        // start and the clients' 200 ms pauses.
        QElapsedTimer clock;
        clock.start();
        if (!world.backend.restartGateway()) {
            state.SkipWithError("the gateway did not restart");
            return;
        }
        const bool back = testing::waitUntil([&] { return allJoined(2); }, 60000);
        state.counters["sockets"] = kSockets;
        state.counters["rejoined"] = double(std::count_if(
            subscribers.begin(), subscribers.end(), [](const Subscriber &s) { return s.joins >= 2 && s.joined; }));
        // -1 means that some sockets were still out after 60 s; "rejoined" then tells how many
        // made it.
        state.counters["all_rejoined_ms"] = back ? double(clock.elapsed()) : -1;
    }
}

bool runAsPostgres(const QStringList &arguments)
{
    // pg_ctl refuses to run as root, and runuser switches user without a password only for root,
    // so the benchmark itself has to run as root. The "--" ends runuser's own options, so that -D
    // and the rest reach the command.
    QStringList command { QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--") };
    command << arguments;
    return QProcess::execute(QStringLiteral("runuser"), command) == 0;
}

void dbRestart(benchmark::State &state)
{
    World world;
    if (!build(world, state))
        return;
    const QString pgCtl = QStringLiteral("/usr/lib/postgresql/15/bin/pg_ctl");
    const QString data = world.backend.dir() + QStringLiteral("/data");
    // The server has to come back on the port it had, since the gateway and the connection URL
    // keep pointing there.
    const quint16 pgPort = quint16(QUrl(world.backend.dbUrl()).port());
    for (auto _ : state) {
        Subscriber subscriber;
        follow(subscriber, socketUrl(world), QStringLiteral("realtime:watch"), world.token);
        QSet<QString> delivered;
        bool told = false;
        // A second handler beside the one follow() installed on the same socket; both see every
        // frame. This one collects the contents delivered, and notes whether the gateway closed
        // the channel or reported an error on it, which tells a client that it may have missed
        // changes.
        QObject::connect(subscriber.socket.get(), &QWebSocket::textMessageReceived, subscriber.socket.get(),
            [&](const QString &text) {
                const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                const QString event = frame.value(u"event").toString();
                if (event == u"postgres_changes")
                    delivered.insert(frame.value(u"payload")
                                         .toObject()
                                         .value(u"data")
                                         .toObject()
                                         .value(u"record")
                                         .toObject()
                                         .value(u"content")
                                         .toString());
                else if (event == u"phx_close"
                    || (event == u"system"
                        && frame.value(u"payload").toObject().value(u"status").toString() == u"error"))
                    told = true;
            });
        // The inserts must wait for the join: a change committed before it would count as lost
        // though nobody was subscribed.
        if (!testing::waitUntil([&] { return subscriber.joined; }, 30000)) {
            state.SkipWithError("the subscriber did not join");
            return;
        }
        // Changes committed right before the kill, some not yet read by the gateway.
        QStringList sent;
        // Each insert is awaited and commits by itself, giving 200 separate changes. The numbered
        // contents are unique, so sets of strings can compare what was sent, kept and delivered.
        for (int i = 0; i < 200; ++i) {
            const QString content = QStringLiteral("before-kill-%1").arg(i);
            one(world.db, "insert into public.messages (channel_id, user_id, content) values ($1::uuid, $2::uuid, $3)",
                { world.channel, world.authorId, content });
            sent << content;
        }
        // An immediate stop skips the clean shutdown, so the next start has to recover from the
        // write-ahead log. With -w the call returns once the server is down, so the burst below
        // meets a real outage.
        runAsPostgres({ pgCtl, QStringLiteral("-D"), data, QStringLiteral("-m"), QStringLiteral("immediate"),
            QStringLiteral("-w"), QStringLiteral("stop") });
        qint64 slowest = 0;
        // Only requests without any answer are counted for the outage; an error status is an
        // acceptable reply while the database is away.
        const QList<int> duringOutage = burst(world, 200, &slowest);
        // Settings given with -o last for one start only, so they are passed again here. Logical
        // wal_level is what logical decoding of changes requires, and the empty -k leaves TCP on
        // the loopback address as the only way in.
        runAsPostgres({ pgCtl, QStringLiteral("-D"), data, QStringLiteral("-l"),
            world.backend.dir() + QStringLiteral("/postgres.log"), QStringLiteral("-w"), QStringLiteral("start"),
            QStringLiteral("-o"),
            QStringLiteral("-p %1 -k '' -c listen_addresses=127.0.0.1 -c wal_level=logical -c max_connections=100")
                .arg(pgPort) });
        QElapsedTimer sinceBack;
        sinceBack.start();
        qint64 recoveredMs = -1;
        // Asks with one read at a time until a 200 comes. The clock started after pg_ctl returned,
        // so this is the gateway's recovery alone, without the database's start; -1 means it did
        // not recover within the wait.
        testing::waitUntil(
            [&] {
                qint64 ignored = 0;
                if (burst(world, 1, &ignored).value(0) == 200)
                    recoveredMs = sinceBack.elapsed();
                return recoveredMs >= 0;
            },
            30000);
        QString error;
        // The earlier connection ended with the server, so the check needs a new one.
        world.db.open(world.backend.dbUrl(), &error);
        // With synchronous_commit off, the last commits before an immediate
        // shutdown may not survive it: only what the database still holds counts.
        QSet<QString> survived;
        const gateway::db::PgResult kept = testing::runTask(world.db.exec(
            QByteArray(
                "select content from public.messages where channel_id = $1::uuid and content like 'before-kill-%'"),
            { gateway::db::PgParam(world.channel) }));
        for (int row = 0; row < kept.rows(); ++row)
            survived.insert(kept.text(row, 0));
        // contains() with a set asks whether all of its elements are there. Waiting stops early
        // once every surviving change has arrived or the subscriber was told of a gap.
        testing::waitUntil([&] { return told || delivered.contains(survived); }, 15000);
        int lostSilently = 0;
        // The condition reads as (delivered or told) ? 0 : 1. With 198 survivors of which 195 were
        // delivered, the result is 3 if the subscriber heard nothing, and 0 if it was told, since
        // a client can then fetch the messages again.
        for (const QString &content : std::as_const(survived))
            lostSilently += delivered.contains(content) || told ? 0 : 1;
        qint64 slowestAfter = 0;
        const QList<int> after = burst(world, 200, &slowestAfter);
        state.counters["outage_requests"] = double(duringOutage.size());
        state.counters["outage_unanswered"] = double(duringOutage.count(0));
        state.counters["recovered_ms"] = double(recoveredMs);
        state.counters["after_200"] = double(after.count(200));
        state.counters["changes_sent"] = double(sent.size());
        state.counters["changes_survived"] = double(survived.size());
        state.counters["changes_delivered"] = double(delivered.size());
        state.counters["subscriber_told"] = told ? 1 : 0;
        state.counters["lost_silently"] = double(lostSilently);
    }
}

// One writer: posts a message, waits for its status, posts the next, until told to stop.
struct Writer {
    // Replaced for each post, which destroys the previous connection.
    std::unique_ptr<QTcpSocket> socket;
    QString content; // of the post in flight
    QStringList answered; // contents answered 201
    int failed = 0; // answered otherwise, or not at all
    // Part of each content together with the writer's index, as in "kill-write-2-17", so no two
    // posts share a text and each can be looked up in the database.
    int next = 0;
    bool stop = false;
    bool idle = false;
};

void post(Writer &writer, const World &world, int index)
{
    // "stop" is looked at only between posts, so a post in flight is still counted before the
    // writer reports itself idle.
    if (writer.stop) {
        writer.idle = true;
        return;
    }
    writer.content = QStringLiteral("kill-write-%1-%2").arg(index).arg(writer.next++);
    // The message is posted under the member's profile id because the token is the member's.
    const QByteArray body = QJsonDocument(
        QJsonObject { { QStringLiteral("channel_id"), world.channel }, { QStringLiteral("user_id"), world.memberId },
            { QStringLiteral("content"), writer.content } })
                                .toJson(QJsonDocument::Compact);
    const QByteArray request = "POST /rest/v1/messages HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: "
        + world.backend.anonKey().toUtf8() + "\r\nAuthorization: Bearer " + world.token.toUtf8()
        + "\r\nContent-Type: application/json\r\nPrefer: return=minimal\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    writer.socket = std::make_unique<QTcpSocket>();
    QTcpSocket *raw = writer.socket.get();
    // Shared by all copies of the lambda below: an answer, a disconnect and an error can each try
    // to finish the same post, and only the first may count it and start the next.
    auto done = std::make_shared<bool>(false);
    auto finish = [&writer, &world, index, raw, done](int status) {
        if (*done)
            return;
        *done = true;
        if (status == 201)
            writer.answered << writer.content;
        else
            ++writer.failed;
        // Cuts the signal connections first, so that abort() does not call back into these
        // handlers.
        raw->disconnect();
        raw->abort();
        // post() destroys this socket by putting a new one in its place, so it has to wait until
        // the socket's own signal handler has returned.
        QTimer::singleShot(0, raw, [&writer, &world, index] { post(writer, world, index); });
    };
    QObject::connect(raw, &QTcpSocket::connected, raw, [raw, request] { raw->write(request); });
    QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, finish] {
        if (raw->canReadLine())
            finish(raw->readLine().mid(9, 3).toInt());
    });
    QObject::connect(raw, &QTcpSocket::disconnected, raw, [finish] { finish(0); });
    QObject::connect(raw, &QTcpSocket::errorOccurred, raw, [finish] { finish(0); });
    raw->connectToHost(QHostAddress::LocalHost, quint16(world.backend.url().port()));
}

void killDuringWrites(benchmark::State &state)
{
    // The durable setting is essential: the benchmark expects an answered write to outlive a
    // crash, which asynchronous commits do not promise.
    World world(testing::LocalBackend::Options { .durable = true });
    if (!build(world, state))
        return;
    constexpr int kWriters = 4;
    for (auto _ : state) {
        std::vector<Writer> writers(kWriters);
        for (int i = 0; i < kWriters; ++i)
            post(writers[size_t(i)], world, i);
        const auto answered = [&] {
            qsizetype count = 0;
            for (const Writer &writer : writers)
                count += writer.answered.size();
            return count;
        };
        // The 600 is the sum over all writers, about 150 each, so the crash hits a steady stream
        // of writes.
        if (!testing::waitUntil([&] { return answered() >= 600; }, 60000)) {
            state.SkipWithError("the writers did not get going");
            return;
        }
        // Killed while the writers keep posting; they go on until it is back.
        if (!world.backend.crashDatabase()) {
            state.SkipWithError(qPrintable(world.backend.errorString()));
            return;
        }
        // Taken after the crash call has returned, so the 200 further answers awaited below show
        // that writing works again.
        const qsizetype atRestart = answered();
        testing::waitUntil([&] { return answered() >= atRestart + 200; }, 30000);
        for (Writer &writer : writers)
            writer.stop = true;
        // Once every writer is idle no post is under way, and the lists of answers no longer
        // change while they are compared with the table.
        testing::waitUntil(
            [&] { return std::all_of(writers.begin(), writers.end(), [](const Writer &w) { return w.idle; }); }, 30000);

        QString error;
        world.db.open(world.backend.dbUrl(), &error);
        QSet<QString> stored;
        const gateway::db::PgResult kept = testing::runTask(world.db.exec(
            QByteArray(
                "select content from public.messages where channel_id = $1::uuid and content like 'kill-write-%'"),
            { gateway::db::PgParam(world.channel) }));
        for (int row = 0; row < kept.rows(); ++row)
            stored.insert(kept.text(row, 0));
        int answeredCount = 0;
        int lost = 0;
        int failed = 0;
        // Only contents answered 201 are looked up. The reverse is no loss: a message may be
        // committed and its answer cut off by the crash, so it counts as refused though it is
        // stored, and writes_stored can exceed writes_answered_201.
        for (const Writer &writer : writers) {
            answeredCount += int(writer.answered.size());
            failed += writer.failed;
            for (const QString &content : writer.answered)
                lost += stored.contains(content) ? 0 : 1;
        }
        state.counters["writes_answered_201"] = double(answeredCount);
        state.counters["writes_stored"] = double(stored.size());
        state.counters["answered_not_stored"] = double(lost);
        state.counters["writes_refused"] = double(failed);
    }
}

// A line of /proc/<pid>/status in kilobytes ("VmRSS", "VmHWM"), or -1.
qint64 statusKb(const QString &pid, const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The colon makes the whole field name match. From "VmRSS:   10240 kB" the rest is trimmed
        // to "10240 kB", and its first word gives 10240.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void anonymousUploads(benchmark::State &state)
{
    World world;
    if (!build(world, state))
        return;
    QFile pidFile(world.backend.dir() + QStringLiteral("/gateway.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the gateway's pid is unknown");
        return;
    }
    const QString pid = QString::fromLatin1(pidFile.readAll().trimmed());
    constexpr int kUploads = 8;
    // One 60 MB buffer serves all eight uploads. It belongs to this process, so it does not add to
    // the gateway's figures.
    const QByteArray body(60 * 1024 * 1024, 'x');
    // Carries the anon key but no Authorization header, which makes the upload anonymous.
    const QByteArray head = "POST /storage/v1/object/messages/" + world.channel.toUtf8()
        + "/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + world.backend.anonKey().toUtf8()
        + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n";
    for (auto _ : state) {
        const qint64 idleKb = statusKb(pid, "VmRSS");
        // The peak from here on (Linux: 5 resets the high-water mark).
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
        const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        // QFile buffers what it writes, so the "5" reaches the kernel at the latest on this close;
        // it has to come before the uploads start.
        clear.close();
        // Sampling stands in where the reset is refused: the kernel's high-water mark would then
        // still include peaks from before this run.
        qint64 sampledPeakKb = idleKb;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, &sampler,
            [&] { sampledPeakKb = std::max(sampledPeakKb, statusKb(pid, "VmRSS")); });
        sampler.start(5);

        QList<int> statuses(kUploads, 0);
        QList<bool> closed(kUploads, false);
        std::vector<std::unique_ptr<QTcpSocket>> sockets; // after what their signals write to
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kUploads; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QTcpSocket *raw = socket.get();
            // The whole upload is queued at once and sent as the event loop turns. Head and body
            // are captured by reference, which holds because both outlive the sockets.
            QObject::connect(raw, &QTcpSocket::connected, raw, [raw, &head, &body] {
                raw->write(head);
                raw->write(body);
            });
            // The gateway may answer before it has taken the whole body, so the status is read as
            // soon as its line is there, whether or not the upload has finished.
            QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, &statuses, i] {
                if (statuses[i] == 0 && raw->canReadLine())
                    statuses[i] = raw->readLine().mid(9, 3).toInt();
            });
            // A closed connection gets no further answer. Recording it lets the wait below end
            // when all are closed, even if some never got a status.
            QObject::connect(raw, &QTcpSocket::disconnected, raw, [&closed, i] { closed[i] = true; });
            QObject::connect(raw, &QTcpSocket::errorOccurred, raw, [&closed, i] { closed[i] = true; });
            raw->connectToHost(QHostAddress::LocalHost, quint16(world.backend.url().port()));
            sockets.push_back(std::move(socket));
        }
        testing::waitUntil([&] { return !statuses.contains(0) || !closed.contains(false); }, 120000);
        const qint64 elapsed = clock.elapsed();
        sampler.stop();
        // VmHWM catches peaks between two 5 ms samples, so it is used whenever the reset worked.
        // Without it the figure is the highest sample.
        const qint64 peakKb = reset ? std::max(statusKb(pid, "VmHWM"), sampledPeakKb) : sampledPeakKb;
        state.counters["uploads"] = kUploads;
        state.counters["answered"] = double(kUploads - statuses.count(0));
        state.counters["answered_ms"] = double(elapsed);
        state.counters["idle_rss_mb"] = double(idleKb) / 1024.0;
        // Kilobytes to megabytes: idle at 51200 kB and a peak of 153600 kB give 100.
        state.counters["peak_above_idle_mb"] = double(peakKb - idleKb) / 1024.0;
    }
}

} // namespace

// One iteration each: a run is a whole scenario whose results are in its counters, not in the time
// per iteration.
BENCHMARK(reads)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(rejoin)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(dbRestart)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(killDuringWrites)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(anonymousUploads)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Sockets, timers and the event loop need the application object, so it comes before any
    // benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    quenli::bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
