// 50, 200 and 800 sockets, each a different member subscribed to one
// channel's messages, and 1,000 messages inserted one after another: every
// message must reach every socket exactly once. Reports the insert-to-delivery
// times. QUENLI_FANOUT_INSERTS sets another number of inserts.
//
// The sockets are spread over a few receiving threads, so that no single
// client loop reading hundreds of sockets in turn adds its own queue to what
// is measured; the inserting thread blocks until every socket has a message.

#include "gateway/config.h"
#include "gateway/db/pg_connection.h"
#include "gateway/jwt.h"
#include "support/coro_test.h"
#include "support/local_backend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

using namespace quenli;

namespace {

constexpr int kDefaultInserts = 1000;
constexpr int kReceivingThreads = 4;

int insertCount()
{
    bool ok = false;
    const int inserts = qEnvironmentVariableIntValue("QUENLI_FANOUT_INSERTS", &ok);
    return ok && inserts > 0 ? inserts : kDefaultInserts;
}

QString one(gateway::db::PgConnection &db, const char *sql, const QStringList &params = {})
{
    QList<gateway::db::PgParam> bound;
    for (const QString &param : params)
        bound << gateway::db::PgParam(param);
    const gateway::db::PgResult result = testing::runTask(db.exec(QByteArray(sql), bound));
    return result.rows() > 0 ? result.text(0, 0) : QString();
}

// Shared by every thread; each field is written before the threads that read it start or through a semaphore.
struct Run {
    QUrl url;
    QString channel;
    QList<QByteArray> tokens; // one per socket
    QElapsedTimer clock; // one time base for every thread
    QSemaphore joined; // one per socket whose join was answered (ok or not)
    std::atomic<int> joinedOk { 0 };
    QSemaphore delivered; // one per first delivery of a message to a socket
};

struct Subscriber {
    std::unique_ptr<QWebSocket> socket;
    QHash<QString, int> seen; // message id -> deliveries
    bool joined = false;
};

struct Delivery {
    QString id;
    qint64 atNs = 0;
};

// The sockets of one receiving thread. Lives in that thread.
class Receivers : public QObject {
public:
    explicit Receivers(Run &run)
        : m_run(run)
    {
    }

    // Opens the socket of `index`; `joined` is released when its join is answered.
    void open(int index)
    {
        if (!m_heartbeat) {
            // Heartbeats, as every client sends them; a silent socket is closed.
            m_heartbeat = std::make_unique<QTimer>();
            m_heartbeat->setInterval(20'000);
            QObject::connect(m_heartbeat.get(), &QTimer::timeout, this, [this] {
                for (Subscriber &subscriber : m_subscribers)
                    subscriber.socket->sendTextMessage(
                        QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"hb"})"));
            });
            m_heartbeat->start();
        }
        m_subscribers.push_back({ std::make_unique<QWebSocket>(), {}, false });
        const size_t at = m_subscribers.size() - 1;
        QWebSocket *socket = m_subscribers.back().socket.get();
        QObject::connect(socket, &QWebSocket::textMessageReceived, this,
            [this, at](const QString &text) { received(m_subscribers[at], text); });
        QObject::connect(socket, &QWebSocket::connected, this, [this, socket, index] {
            const QJsonObject binding { { QStringLiteral("event"), QStringLiteral("INSERT") },
                { QStringLiteral("schema"), QStringLiteral("public") },
                { QStringLiteral("table"), QStringLiteral("messages") },
                { QStringLiteral("filter"), QStringLiteral("channel_id=eq.") + m_run.channel } };
            const QJsonObject join { { QStringLiteral("topic"), QStringLiteral("realtime:messages-") + m_run.channel },
                { QStringLiteral("event"), QStringLiteral("phx_join") }, { QStringLiteral("ref"), QStringLiteral("1") },
                { QStringLiteral("join_ref"), QStringLiteral("1") },
                { QStringLiteral("payload"),
                    QJsonObject { { QStringLiteral("access_token"), QString::fromUtf8(m_run.tokens.at(index)) },
                        { QStringLiteral("config"),
                            QJsonObject { { QStringLiteral("postgres_changes"), QJsonArray { binding } } } } } } };
            socket->sendTextMessage(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
        });
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, at] {
            if (!m_subscribers[at].joined) {
                qWarning().noquote() << "a socket failed:" << m_subscribers[at].socket->errorString();
                m_run.joined.release();
            }
        });
        socket->open(m_run.url);
    }

    void close()
    {
        m_heartbeat.reset();
        for (Subscriber &subscriber : m_subscribers)
            subscriber.socket->abort();
    }

    qint64 duplicates() const
    {
        qint64 extra = 0;
        for (const Subscriber &subscriber : m_subscribers) {
            for (const int count : subscriber.seen)
                extra += count - 1;
        }
        return extra;
    }
    const std::vector<Delivery> &deliveries() const { return m_deliveries; }

private:
    void received(Subscriber &self, const QString &text)
    {
        const qint64 atNs = m_run.clock.nsecsElapsed();
        // A change is read by its record's id alone: parsing hundreds of
        // whole frames would hold up the sockets read after them.
        const QString id = changedId(text);
        if (!id.isEmpty()) {
            if (++self.seen[id] == 1) {
                m_deliveries.push_back({ id, atNs });
                m_run.delivered.release();
            }
            return;
        }
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.value(u"event").toString() == u"phx_reply" && frame.value(u"ref").toString() == u"1") {
            self.joined = frame.value(u"payload").toObject().value(u"status").toString() == u"ok";
            if (self.joined)
                ++m_run.joinedOk;
            else
                qWarning().noquote() << "join refused:" << text;
            m_run.joined.release();
        }
    }

    // The id of the inserted message a postgres_changes frame carries; its
    // record holds no nested objects, so the first "id" in it is the row's.
    static QString changedId(const QString &text)
    {
        if (!text.contains(u"\"event\":\"postgres_changes\""))
            return {};
        const qsizetype record = text.indexOf(u"\"record\":{");
        const qsizetype key = record < 0 ? -1 : text.indexOf(u"\"id\":\"", record);
        constexpr qsizetype kUuidLength = 36;
        if (key < 0 || text.size() < key + 6 + kUuidLength)
            return {};
        return text.mid(key + 6, kUuidLength);
    }

    Run &m_run;
    std::vector<Subscriber> m_subscribers; // the handlers find theirs by index
    std::vector<Delivery> m_deliveries;
    std::unique_ptr<QTimer> m_heartbeat;
};

// The receiving threads and their sockets; stops them when it goes.
class ReceivingThreads {
public:
    explicit ReceivingThreads(Run &run)
    {
        for (int i = 0; i < kReceivingThreads; ++i) {
            m_threads.push_back(std::make_unique<QThread>());
            m_receivers.push_back(std::make_unique<Receivers>(run));
            m_receivers.back()->moveToThread(m_threads.back().get());
            m_threads.back()->start();
        }
    }
    ~ReceivingThreads()
    {
        stop();
        for (std::unique_ptr<Receivers> &receivers : m_receivers)
            receivers.reset(); // after its thread ended
    }
    void open(int index)
    {
        Receivers *receivers = m_receivers[size_t(index % kReceivingThreads)].get();
        QMetaObject::invokeMethod(receivers, [receivers, index] { receivers->open(index); });
    }
    // Ends the threads, so that what they recorded may be read here.
    void stop()
    {
        for (size_t i = 0; i < m_threads.size(); ++i) {
            if (!m_threads[i]->isRunning())
                continue;
            Receivers *receivers = m_receivers[i].get();
            QMetaObject::invokeMethod(
                receivers, [receivers] { receivers->close(); }, Qt::BlockingQueuedConnection);
            m_threads[i]->quit();
            m_threads[i]->wait();
        }
    }
    const std::vector<std::unique_ptr<Receivers>> &receivers() const { return m_receivers; }

private:
    std::vector<std::unique_ptr<QThread>> m_threads;
    std::vector<std::unique_ptr<Receivers>> m_receivers;
};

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

    // The community: an owner, the members, one channel.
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

    Run run;
    run.channel = one(db,
        "insert into public.channels (server_id, name) values ($1::uuid, 'general') returning id::text", { server });
    run.url = backend.url();
    run.url.setScheme(QStringLiteral("ws"));
    run.url.setPath(QStringLiteral("/realtime/v1/websocket"));
    run.url.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(backend.anonKey()));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < sockets; ++i)
        run.tokens.append(gateway::jwt::sign(
            { { QStringLiteral("sub"), authIds.at(i + 1) }, { QStringLiteral("role"), QStringLiteral("authenticated") },
                { QStringLiteral("exp"), now + 3600 } },
            config.jwtSecret));
    run.clock.start();

    ReceivingThreads threads(run);
    // One at a time, so the set-up does not depend on the listen backlog.
    for (int i = 0; i < sockets; ++i) {
        threads.open(i);
        if (!run.joined.tryAcquire(1, 30000))
            break;
    }
    if (run.joinedOk != sockets) {
        showGatewayLog();
        state.SkipWithError("not every socket joined");
        return;
    }

    std::vector<std::pair<QString, qint64>> insertedAt; // id, ns on the run's clock
    insertedAt.reserve(size_t(inserts));
    QElapsedTimer total;
    for (auto _ : state) {
        total.start();
        for (int n = 0; n < inserts; ++n) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            insertedAt.emplace_back(id, run.clock.nsecsElapsed());
            one(db,
                "insert into public.messages (id, channel_id, user_id, content) values ($1::uuid, $2::uuid, $3::uuid, "
                "$4)",
                { id, run.channel, owner, QStringLiteral("message %1").arg(n) });
            if (!run.delivered.tryAcquire(sockets, 30000)) {
                qWarning() << "message" << n << "reached" << run.delivered.available() << "sockets";
                showGatewayLog();
                state.SkipWithError("a message did not reach every socket");
                return;
            }
        }
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
    }
    // Late duplicates would still be on their way.
    QThread::msleep(100);
    threads.stop();

    QHash<QString, qint64> startOf;
    for (const auto &[id, atNs] : insertedAt)
        startOf.insert(id, atNs);
    std::vector<qint64> latenciesUs;
    latenciesUs.reserve(size_t(sockets) * size_t(inserts));
    qint64 duplicates = 0;
    for (const std::unique_ptr<Receivers> &receivers : threads.receivers()) {
        duplicates += receivers->duplicates();
        for (const Delivery &delivery : receivers->deliveries()) {
            const auto start = startOf.constFind(delivery.id);
            if (start != startOf.constEnd())
                latenciesUs.push_back((delivery.atNs - *start) / 1000);
        }
    }
    std::sort(latenciesUs.begin(), latenciesUs.end());
    const auto at = [&](double q) { return double(latenciesUs[size_t(q * double(latenciesUs.size() - 1))]); };
    state.counters["deliveries"] = double(latenciesUs.size());
    state.counters["duplicates"] = double(duplicates);
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = at(1.0);
    if (duplicates != 0 || latenciesUs.size() != size_t(sockets) * size_t(inserts))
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
