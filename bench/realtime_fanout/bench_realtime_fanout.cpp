// 50, 200 and 800 sockets, each a different member subscribed to one
// channel's messages, and 1,000 messages inserted one after another: every
// message must reach every socket exactly once. Reports the insert-to-delivery
// times. QUENLI_FANOUT_INSERTS sets another number of inserts.

#include "gateway/config.h"
#include "gateway/db/pg_connection.h"
#include "gateway/jwt.h"
#include "support/coro_test.h"
#include "support/local_backend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <memory>
#include <vector>

using namespace quenli;

namespace {

constexpr int kDefaultInserts = 1000;

int insertCount()
{
    bool ok = false;
    const int inserts = qEnvironmentVariableIntValue("QUENLI_FANOUT_INSERTS", &ok);
    return ok && inserts > 0 ? inserts : kDefaultInserts;
}

// Lets the loop run for `ms`, sleeping between events.
void runLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Subscriber {
    std::unique_ptr<QWebSocket> socket;
    QHash<QString, int> seen; // message id -> deliveries
    bool joined = false;
};

QString one(gateway::db::PgConnection &db, const char *sql, const QStringList &params = {})
{
    QList<gateway::db::PgParam> bound;
    for (const QString &param : params)
        bound << gateway::db::PgParam(param);
    const gateway::db::PgResult result = testing::runTask(db.exec(QByteArray(sql), bound));
    return result.rows() > 0 ? result.text(0, 0) : QString();
}

void fanout(benchmark::State &state)
{
    const int sockets = int(state.range(0));
    const int inserts = insertCount();
    testing::LocalBackend backend;
    if (!backend.isRunning()) {
        state.SkipWithError(qPrintable(backend.errorString()));
        return;
    }
    gateway::db::PgConnection db;
    QString error;
    if (!db.open(backend.dbUrl(), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const gateway::Config config = gateway::Config::defaults();
    const auto showGatewayLog = [&] {
        QFile log(backend.dir() + QStringLiteral("/gateway.log"));
        if (log.open(QIODevice::ReadOnly))
            qWarning().noquote() << log.readAll().right(3000);
    };

    // The community: an owner, 200 members, one channel.
    QStringList authIds;
    for (int i = 0; i <= sockets; ++i) {
        const QString authId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        one(db,
            "insert into auth.users (id, email, raw_user_meta_data)"
            " values ($1::uuid, $2, jsonb_build_object('username', $3::text))",
            { authId, QStringLiteral("u%1@example.test").arg(i), QStringLiteral("user_%1").arg(i) });
        authIds << authId;
    }
    const QString owner = one(db, "select id::text from public.users where auth_id = $1::uuid", { authIds.first() });
    const QString server = one(
        db, "insert into public.servers (name, owner_id) values ('Bench', $1::uuid) returning id::text", { owner });
    one(db,
        "insert into public.server_members (server_id, user_id)"
        " select $1::uuid, id from public.users where auth_id = any ($2::uuid[])",
        { server, QStringLiteral("{") + authIds.join(u',') + u'}' });
    const QString channel = one(db,
        "insert into public.channels (server_id, name) values ($1::uuid, 'general') returning id::text", { server });

    QUrl url = backend.url();
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/realtime/v1/websocket"));
    url.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(backend.anonKey()));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::vector<Subscriber> subscribers(sockets);
    // Heartbeats, as every client sends them; a silent socket is closed.
    QTimer heartbeat;
    heartbeat.setInterval(20'000);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        for (Subscriber &subscriber : subscribers) {
            if (subscriber.socket)
                subscriber.socket->sendTextMessage(
                    QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"hb"})"));
        }
    });
    heartbeat.start();
    QHash<QString, QElapsedTimer> insertedAt;
    std::vector<qint64> latenciesUs;
    latenciesUs.reserve(size_t(sockets) * inserts);
    for (int i = 0; i < sockets; ++i) {
        Subscriber &subscriber = subscribers[size_t(i)];
        subscriber.socket = std::make_unique<QWebSocket>();
        QWebSocket *socket = subscriber.socket.get();
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [&, i](const QString &text) {
            Subscriber &self = subscribers[size_t(i)];
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString event = frame.value(u"event").toString();
            if (event == u"phx_reply" && frame.value(u"ref").toString() == u"1") {
                self.joined = frame.value(u"payload").toObject().value(u"status").toString() == u"ok";
                if (!self.joined)
                    qWarning().noquote() << "join refused:" << text;
            } else if (event == u"postgres_changes") {
                const QString id = frame.value(u"payload")
                                       .toObject()
                                       .value(u"data")
                                       .toObject()
                                       .value(u"record")
                                       .toObject()
                                       .value(u"id")
                                       .toString();
                if (++self.seen[id] == 1 && insertedAt.contains(id))
                    latenciesUs.push_back(insertedAt.value(id).nsecsElapsed() / 1000);
            }
        });
        QObject::connect(socket, &QWebSocket::connected, socket, [&, i, socket] {
            const QString token
                = QString::fromUtf8(gateway::jwt::sign({ { QStringLiteral("sub"), authIds.at(i + 1) },
                                                           { QStringLiteral("role"), QStringLiteral("authenticated") },
                                                           { QStringLiteral("exp"), now + 3600 } },
                    config.jwtSecret));
            const QJsonObject binding { { QStringLiteral("event"), QStringLiteral("INSERT") },
                { QStringLiteral("schema"), QStringLiteral("public") },
                { QStringLiteral("table"), QStringLiteral("messages") },
                { QStringLiteral("filter"), QStringLiteral("channel_id=eq.") + channel } };
            const QJsonObject join { { QStringLiteral("topic"), QStringLiteral("realtime:messages-") + channel },
                { QStringLiteral("event"), QStringLiteral("phx_join") }, { QStringLiteral("ref"), QStringLiteral("1") },
                { QStringLiteral("join_ref"), QStringLiteral("1") },
                { QStringLiteral("payload"),
                    QJsonObject { { QStringLiteral("access_token"), token },
                        { QStringLiteral("config"),
                            QJsonObject { { QStringLiteral("postgres_changes"), QJsonArray { binding } } } } } } };
            socket->sendTextMessage(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
        });
        // One at a time, so the set-up does not depend on the listen backlog.
        socket->open(url);
        if (!testing::waitUntil(
                [&] { return subscriber.joined || socket->state() == QAbstractSocket::UnconnectedState; }, 30000))
            break;
        if (!subscriber.joined)
            qWarning().noquote() << "socket" << i << "failed:" << socket->errorString();
    }
    if (!std::all_of(subscribers.begin(), subscribers.end(), [](const Subscriber &s) { return s.joined; })) {
        showGatewayLog();
        state.SkipWithError("not every socket joined");
        return;
    }

    QElapsedTimer total;
    for (auto _ : state) {
        total.start();
        for (int n = 0; n < inserts; ++n) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            insertedAt[id].start();
            one(db,
                "insert into public.messages (id, channel_id, user_id, content) values ($1::uuid, $2::uuid, $3::uuid, "
                "$4)",
                { id, channel, owner, QStringLiteral("message %1").arg(n) });
            if (!testing::waitUntil(
                    [&] {
                        return std::all_of(subscribers.begin(), subscribers.end(),
                            [&](const Subscriber &s) { return s.seen.contains(id); });
                    },
                    30000)) {
                const auto got = std::count_if(
                    subscribers.begin(), subscribers.end(), [&](const Subscriber &s) { return s.seen.contains(id); });
                qWarning() << "message" << n << "reached" << got << "sockets";
                showGatewayLog();
                state.SkipWithError("a message did not reach every socket");
                return;
            }
        }
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
    }
    // Late duplicates would still be on their way: let the loop run once more.
    runLoopFor(100);
    qint64 duplicates = 0;
    for (const Subscriber &subscriber : subscribers) {
        for (const int count : subscriber.seen)
            duplicates += count - 1;
    }
    std::sort(latenciesUs.begin(), latenciesUs.end());
    const auto at = [&](double q) { return double(latenciesUs[size_t(q * double(latenciesUs.size() - 1))]); };
    state.counters["deliveries"] = double(latenciesUs.size());
    state.counters["duplicates"] = double(duplicates);
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = at(1.0);
    if (duplicates != 0 || latenciesUs.size() != size_t(sockets) * inserts)
        state.SkipWithError("a message was delivered more or less than once");
}

} // namespace

BENCHMARK(fanout)
    ->ArgName("subscribers")
    ->Arg(50)
    ->Arg(200)
    ->Arg(800)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
