// 50, 200 and 1,000 sockets, each a different member subscribed to one
// channel's messages, and 1,000 messages inserted one after another: every
// message must reach every socket exactly once. Reports the insert-to-delivery
// times, what one more subscriber adds to a message's fan-out (the spread from
// its first delivery to its last, per subscriber) and the gateway's CPU time
// per delivery, on its main thread and in all. QUENLI_FANOUT_INSERTS sets
// another number of inserts.
//
// The sockets are plain connections spread over a few receiving threads that
// block in epoll, so that reading hundreds of sockets adds little queue or
// load of its own to what is measured; the inserting thread blocks until
// every socket has the message.

#include "gateway/config.h"
#include "gateway/db/pg_connection.h"
#include "gateway/jwt.h"
#include "result_line.h"
#include "support/coro_test.h"
#include "support/local_backend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quenli;

namespace {

constexpr int kDefaultInserts = 1000;
constexpr int kReceivingThreads = 4;

// CPU time of a process, or of one of its threads, so far in microseconds
// (from /proc, in clock ticks).
qint64 cpuUs(qint64 pid, qint64 tid = 0)
{
    QFile stat(tid == 0 ? QStringLiteral("/proc/%1/stat").arg(pid)
                        : QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    return ticks * 1'000'000 / sysconf(_SC_CLK_TCK);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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
    int sockets = 0;
    std::atomic<qint64> firstDeliveries { 0 }; // of any message to any socket
    // One per message that has reached every socket: the inserting thread
    // wakes once a message, not once a delivery.
    QSemaphore delivered;
};

struct Delivery {
    QByteArray id;
    qint64 atNs = 0;
};

void sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written <= 0)
            return; // the reading side sees the socket end
        sent += written;
    }
}

// A client frame: final, masked as clients must.
QByteArray clientFrame(quint8 opcode, const QByteArray &payload)
{
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    const qsizetype size = payload.size();
    if (size < 126) {
        frame.append(char(0x80 | size));
    } else {
        frame.append(char(0x80 | 126));
        frame.append(char((size >> 8) & 0xff));
        frame.append(char(size & 0xff));
    }
    const quint32 key = QRandomGenerator::global()->generate();
    std::array<char, 4> mask {};
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = char((key >> (8 * i)) & 0xff);
    frame.append(mask.data(), qsizetype(mask.size()));
    for (qsizetype i = 0; i < size; ++i)
        frame.append(char(payload.at(i) ^ mask[size_t(i % 4)]));
    return frame;
}

// One subscriber's connection: a plain socket read by a receiving thread.
struct Subscriber {
    int fd = -1;
    QByteArray in; // bytes read and not yet parsed
    QByteArray message; // a fragmented message so far
    QHash<QByteArray, int> seen; // message id -> deliveries
    bool joined = false;
};

// The sockets of one receiving thread, read through epoll: a wake-up costs
// what the ready sockets cost, not a poll of every socket, so the bench adds
// little of its own to what it measures.
class Receivers {
public:
    explicit Receivers(Run &run)
        : m_run(run)
        , m_epoll(epoll_create1(EPOLL_CLOEXEC))
        , m_thread([this] { loop(); })
    {
    }
    ~Receivers()
    {
        stop();
        for (const std::unique_ptr<Subscriber> &subscriber : m_subscribers)
            ::close(subscriber->fd);
        ::close(m_epoll);
    }

    // Takes a connected socket whose join was sent.
    void add(int fd)
    {
        auto subscriber = std::make_unique<Subscriber>();
        subscriber->fd = fd;
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.ptr = subscriber.get();
        {
            const std::lock_guard lock(m_mutex);
            m_subscribers.push_back(std::move(subscriber));
        }
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    }

    // Ends the thread, so that what it recorded may be read here.
    void stop()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    qint64 duplicates() const
    {
        qint64 extra = 0;
        for (const std::unique_ptr<Subscriber> &subscriber : m_subscribers) {
            for (const int count : subscriber->seen)
                extra += count - 1;
        }
        return extra;
    }
    const std::vector<Delivery> &deliveries() const { return m_deliveries; }

private:
    void loop()
    {
        QElapsedTimer heartbeat;
        heartbeat.start();
        std::array<epoll_event, 64> events {};
        while (!m_stopping) {
            const int ready = epoll_wait(m_epoll, events.data(), int(events.size()), 100);
            for (int i = 0; i < ready; ++i)
                readFrom(*static_cast<Subscriber *>(events[size_t(i)].data.ptr));
            // Heartbeats, as every client sends them; a silent socket is closed.
            if (heartbeat.elapsed() > 20'000) {
                heartbeat.restart();
                const std::lock_guard lock(m_mutex);
                for (const std::unique_ptr<Subscriber> &subscriber : m_subscribers)
                    sendAll(subscriber->fd,
                        clientFrame(1, R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"hb"})"));
            }
        }
    }

    void readFrom(Subscriber &self)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::recv(self.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) {
                if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    epoll_ctl(m_epoll, EPOLL_CTL_DEL, self.fd, nullptr);
                    if (!self.joined) {
                        qWarning() << "a socket failed before its join was answered";
                        m_run.joined.release();
                    }
                }
                break;
            }
            self.in.append(buffer, got);
            if (size_t(got) < sizeof buffer)
                break; // all there was: no call just to hear there is no more
        }
        const qint64 atNs = m_run.clock.nsecsElapsed();
        qsizetype at = 0;
        while (self.in.size() - at >= 2) {
            const auto byte = [&](qsizetype i) { return quint8(self.in.at(at + i)); };
            const bool final = byte(0) & 0x80;
            const quint8 opcode = byte(0) & 0x0f;
            quint64 size = byte(1) & 0x7f;
            qsizetype header = 2;
            if (size == 126 || size == 127) {
                const int lengthBytes = size == 126 ? 2 : 8;
                if (self.in.size() - at < 2 + lengthBytes)
                    break;
                size = 0;
                for (int i = 0; i < lengthBytes; ++i)
                    size = (size << 8) | byte(2 + i);
                header += lengthBytes;
            }
            if (quint64(self.in.size() - at - header) < size)
                break;
            const QByteArray payload = self.in.mid(at + header, qsizetype(size));
            at += header + qsizetype(size);
            if (opcode == 9) {
                sendAll(self.fd, clientFrame(10, payload));
            } else if (opcode == 0 || opcode == 1) {
                self.message += payload;
                if (final) {
                    received(self, self.message, atNs);
                    self.message.clear();
                }
            }
        }
        self.in.remove(0, at);
    }

    void received(Subscriber &self, const QByteArray &text, qint64 atNs)
    {
        // A change is read by its record's id alone: parsing hundreds of
        // whole frames would hold up the sockets read after them.
        const QByteArray id = changedId(text);
        if (!id.isEmpty()) {
            if (++self.seen[id] == 1) {
                m_deliveries.push_back({ id, atNs });
                // A message is inserted once the one before reached every
                // socket, so the count completes one message at a time.
                if ((m_run.firstDeliveries.fetch_add(1) + 1) % m_run.sockets == 0)
                    m_run.delivered.release();
            }
            return;
        }
        const QJsonObject frame = QJsonDocument::fromJson(text).object();
        if (!self.joined && frame.value(u"event").toString() == u"phx_reply"
            && frame.value(u"ref").toString() == u"1") {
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
    static QByteArray changedId(const QByteArray &text)
    {
        if (!text.contains(R"("event":"postgres_changes")"))
            return {};
        const qsizetype record = text.indexOf(R"("record":{)");
        const qsizetype key = record < 0 ? -1 : text.indexOf(R"("id":")", record);
        constexpr qsizetype kUuidLength = 36;
        if (key < 0 || text.size() < key + 6 + kUuidLength)
            return {};
        return text.mid(key + 6, kUuidLength);
    }

    Run &m_run;
    int m_epoll;
    std::mutex m_mutex; // guards m_subscribers while sockets are added
    std::vector<std::unique_ptr<Subscriber>> m_subscribers;
    std::vector<Delivery> m_deliveries;
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

// Connects, upgrades and sends the join of socket `index`; -1 on failure.
int openSubscriber(const Run &run, int index)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(run.url.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const QByteArray request = "GET " + run.url.path(QUrl::FullyEncoded).toUtf8() + '?'
        + run.url.query(QUrl::FullyEncoded).toUtf8()
        + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(run.url.port())
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
          "Sec-WebSocket-Version: 13\r\n\r\n";
    sendAll(fd, request);
    // The answer is read a byte at a time, so no frame after it is taken too.
    QByteArray answer;
    char c = 0;
    while (!answer.endsWith("\r\n\r\n") && ::recv(fd, &c, 1, 0) == 1)
        answer.append(c);
    if (!answer.startsWith("HTTP/1.1 101")) {
        qWarning().noquote() << "the upgrade was refused:" << answer.left(200);
        ::close(fd);
        return -1;
    }
    const QJsonObject binding { { QStringLiteral("event"), QStringLiteral("INSERT") },
        { QStringLiteral("schema"), QStringLiteral("public") }, { QStringLiteral("table"), QStringLiteral("messages") },
        { QStringLiteral("filter"), QStringLiteral("channel_id=eq.") + run.channel } };
    const QJsonObject join { { QStringLiteral("topic"), QStringLiteral("realtime:messages-") + run.channel },
        { QStringLiteral("event"), QStringLiteral("phx_join") }, { QStringLiteral("ref"), QStringLiteral("1") },
        { QStringLiteral("join_ref"), QStringLiteral("1") },
        { QStringLiteral("payload"),
            QJsonObject { { QStringLiteral("access_token"), QString::fromUtf8(run.tokens.at(index)) },
                { QStringLiteral("config"),
                    QJsonObject { { QStringLiteral("postgres_changes"), QJsonArray { binding } } } } } } };
    sendAll(fd, clientFrame(1, QJsonDocument(join).toJson(QJsonDocument::Compact)));
    return fd;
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
    run.sockets = sockets;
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

    std::vector<std::unique_ptr<Receivers>> threads;
    for (int i = 0; i < kReceivingThreads; ++i)
        threads.push_back(std::make_unique<Receivers>(run));
    // One at a time, so the set-up does not depend on the listen backlog.
    for (int i = 0; i < sockets; ++i) {
        const int fd = openSubscriber(run, i);
        if (fd < 0)
            break;
        threads[size_t(i % kReceivingThreads)]->add(fd);
        if (!run.joined.tryAcquire(1, 30000))
            break;
    }
    if (run.joinedOk != sockets) {
        showGatewayLog();
        state.SkipWithError("not every socket joined");
        return;
    }

    std::vector<std::pair<QByteArray, qint64>> insertedAt; // id, ns on the run's clock
    insertedAt.reserve(size_t(inserts));
    QFile pidFile(backend.dir() + QStringLiteral("/gateway.pid"));
    const qint64 gatewayPid = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
    const qint64 gatewayCpuBefore = cpuUs(gatewayPid);
    const qint64 mainThreadCpuBefore = cpuUs(gatewayPid, gatewayPid);
    QElapsedTimer total;
    for (auto _ : state) {
        total.start();
        for (int n = 0; n < inserts; ++n) {
            const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
            insertedAt.emplace_back(id, run.clock.nsecsElapsed());
            one(db,
                "insert into public.messages (id, channel_id, user_id, content) values ($1::uuid, $2::uuid, $3::uuid, "
                "$4)",
                { QString::fromLatin1(id), run.channel, owner, QStringLiteral("message %1").arg(n) });
            if (!run.delivered.tryAcquire(1, 30000)) {
                qWarning() << "message" << n << "reached" << run.firstDeliveries - qint64(n) * sockets << "sockets";
                showGatewayLog();
                state.SkipWithError("a message did not reach every socket");
                return;
            }
        }
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
    }
    const double gatewayCpu = double(cpuUs(gatewayPid) - gatewayCpuBefore);
    const double mainThreadCpu = double(cpuUs(gatewayPid, gatewayPid) - mainThreadCpuBefore);
    // Late duplicates would still be on their way.
    QThread::msleep(100);
    for (const std::unique_ptr<Receivers> &receivers : threads)
        receivers->stop();

    struct Spread {
        qint64 insertedNs = 0;
        qint64 firstNs = std::numeric_limits<qint64>::max();
        qint64 lastNs = 0;
    };
    QHash<QByteArray, Spread> spreadOf;
    for (const auto &[id, atNs] : insertedAt)
        spreadOf.insert(id, { atNs });
    std::vector<qint64> latenciesUs;
    latenciesUs.reserve(size_t(sockets) * size_t(inserts));
    qint64 duplicates = 0;
    for (const std::unique_ptr<Receivers> &receivers : threads) {
        duplicates += receivers->duplicates();
        for (const Delivery &delivery : receivers->deliveries()) {
            const auto spread = spreadOf.find(delivery.id);
            if (spread == spreadOf.end())
                continue;
            latenciesUs.push_back((delivery.atNs - spread->insertedNs) / 1000);
            spread->firstNs = std::min(spread->firstNs, delivery.atNs);
            spread->lastNs = std::max(spread->lastNs, delivery.atNs);
        }
    }
    // From the first socket to the last: what each further subscriber adds.
    std::vector<double> perSubscriberUs;
    std::vector<double> firstUs;
    for (const Spread &spread : std::as_const(spreadOf)) {
        if (spread.lastNs == 0)
            continue;
        firstUs.push_back(double(spread.firstNs - spread.insertedNs) / 1000);
        if (sockets > 1)
            perSubscriberUs.push_back(double(spread.lastNs - spread.firstNs) / 1000 / (sockets - 1));
    }
    std::sort(latenciesUs.begin(), latenciesUs.end());
    const auto at = [&](double q) { return double(latenciesUs[size_t(q * double(latenciesUs.size() - 1))]); };
    if (latenciesUs.empty()) {
        state.SkipWithError("nothing was delivered");
        return;
    }
    const double deliveries = double(latenciesUs.size());
    state.counters["deliveries"] = deliveries;
    state.counters["duplicates"] = double(duplicates);
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = at(1.0);
    state.counters["first_us"] = median(firstUs);
    state.counters["per_subscriber_us"] = median(perSubscriberUs);
    state.counters["cpu_us_per_delivery"] = gatewayCpu / deliveries;
    state.counters["main_cpu_us_per_delivery"] = mainThreadCpu / deliveries;
    if (duplicates != 0 || latenciesUs.size() != size_t(sockets) * size_t(inserts))
        state.SkipWithError("a message was delivered more or less than once");
}

} // namespace

BENCHMARK(fanout)
    ->ArgName("subscribers")
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
