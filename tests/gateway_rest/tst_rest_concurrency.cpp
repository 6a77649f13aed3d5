#include "tst_rest_concurrency.h"

#include "gateway/gateway.h"
#include "gateway/rest/schema_cache.h"
#include "support/coro_test.h"
#include "support/tcp_proxy.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using quenli::testing::RestFixture;
using namespace quenli::testing::fixture;

namespace {

// A client allows six connections to a host; several of them put more
// requests in flight than the gateway has threads.
constexpr int kClients = 8;

struct Sent {
    QNetworkReply *reply = nullptr;
    int user = 0; // index into the tokens
    bool write = false;
};

QNetworkRequest notesRequest(const QUrl &base, const QByteArray &anonKey, const QByteArray &token, bool write)
{
    QNetworkRequest request(QUrl(base.toString() + QStringLiteral("/rest/v1/notes?select=owner,body")));
    request.setRawHeader("apikey", anonKey);
    request.setRawHeader("Authorization", "Bearer " + token);
    if (write) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("Prefer", "return=representation");
    }
    return request;
}

} // namespace

void TestRestConcurrency::initTestCase()
{
    m_fixture = std::make_unique<RestFixture>();
    QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
}

void TestRestConcurrency::cleanupTestCase()
{
    m_fixture.reset();
}

void TestRestConcurrency::callersKeepTheirRightsUnderLoad()
{
    const QStringList users { U1, U2, QStringLiteral("00000000-0000-4000-8000-000000000003") };
    QList<QByteArray> tokens;
    for (const QString &user : users)
        tokens.append(m_fixture->userToken(user));
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::make_unique<QNetworkAccessManager>());

    // Writes and reads of three users interleaved, all in flight together.
    constexpr int kRounds = 20;
    std::vector<Sent> sent;
    for (int round = 0; round < kRounds; ++round) {
        for (int user = 0; user < users.size(); ++user) {
            for (const bool write : { true, false }) {
                QNetworkAccessManager &client = *clients[sent.size() % clients.size()];
                const QNetworkRequest request
                    = notesRequest(m_fixture->url(), m_fixture->anonKey(), tokens.at(user), write);
                QNetworkReply *reply = write
                    ? client.post(request, QStringLiteral(R"({"body":"load %1"})").arg(round).toUtf8())
                    : client.get(request);
                sent.push_back({ reply, user, write });
            }
        }
    }
    QVERIFY(quenli::testing::waitUntil(
        [&] { return std::all_of(sent.begin(), sent.end(), [](const Sent &s) { return s.reply->isFinished(); }); },
        60000));

    for (const Sent &s : sent) {
        const int status = s.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = s.reply->readAll();
        QCOMPARE(status, s.write ? 201 : 200);
        const QJsonArray rows = QJsonDocument::fromJson(body).array();
        if (s.write)
            QCOMPARE(rows.size(), 1);
        // Every row a caller writes or reads is its own.
        for (const QJsonValue &row : rows)
            QCOMPARE(row[u"owner"].toString(), users.at(s.user));
        s.reply->deleteLater();
    }

    // And every write landed once.
    for (int user = 0; user < users.size(); ++user) {
        const RestFixture::Reply all = m_fixture->send({ "GET", QStringLiteral("/rest/v1/notes"),
            { { QStringLiteral("select"), QStringLiteral("id") },
                { QStringLiteral("body"), QStringLiteral("like.load *") } },
            {}, tokens.at(user), {}, true });
        QCOMPARE(all.json.array().size(), kRounds);
    }
}

void TestRestConcurrency::abandonedRequestsLeaveTheRestAnswered()
{
    const QByteArray token = m_fixture->userToken(U1);
    QNetworkAccessManager client;
    std::vector<QNetworkReply *> replies;
    for (int i = 0; i < 30; ++i)
        replies.push_back(client.get(notesRequest(m_fixture->url(), m_fixture->anonKey(), token, false)));
    // Every other one is dropped while a thread may be answering it.
    for (size_t i = 0; i < replies.size(); i += 2)
        replies[i]->abort();
    QVERIFY(quenli::testing::waitUntil(
        [&] { return std::all_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isFinished(); }); },
        30000));
    for (size_t i = 1; i < replies.size(); i += 2)
        QCOMPARE(replies[i]->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    qDeleteAll(replies);
    RestFixture::Call canary;
    canary.path = QStringLiteral("/rest/v1/canary");
    canary.query = { { QStringLiteral("select"), QStringLiteral("word") } };
    QCOMPARE(m_fixture->send(canary).status, 200);
}

// Reads from several clients while the database link is cut and restored:
// every request gets an answer (a server error while the database is away),
// none hangs, the gateway stays up, and reads succeed again once it is back.
void TestRestConcurrency::databaseOutageLeavesNoRequestUnanswered()
{
    QUrl database(m_fixture->databaseUrl());
    quenli::testing::TcpProxy proxy(quint16(database.port()));
    QVERIFY(proxy.listen());
    database.setPort(proxy.port());
    quenli::gateway::Config config = quenli::gateway::Config::defaults();
    config.dbUrl = database.toString();
    config.port = 0;
    config.dbReconnectMinMs = 10;
    config.dbReconnectMaxMs = 50;
    quenli::gateway::Gateway gateway(config);
    QString error;
    QVERIFY2(gateway.start(&error), qPrintable(error));

    const QByteArray token = m_fixture->userToken(U1);
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::make_unique<QNetworkAccessManager>());
    // The statuses of one wave of reads, 0 for a request without an answer.
    const auto wave = [&](const std::function<void()> &whileInFlight) {
        std::vector<QNetworkReply *> replies;
        for (int i = 0; i < 48; ++i)
            replies.push_back(clients[size_t(i) % clients.size()]->get(
                notesRequest(gateway.url(), m_fixture->anonKey(), token, false)));
        whileInFlight();
        const bool finished = quenli::testing::waitUntil(
            [&] {
                return std::all_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isFinished(); });
            },
            60000);
        QList<int> statuses;
        for (QNetworkReply *reply : replies) {
            statuses.append(finished ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0);
            reply->deleteLater();
        }
        return statuses;
    };
    const QList<int> allOk(48, 200);

    QCOMPARE(wave([] {}), allOk);
    const QList<int> cut = wave([&] { proxy.cut(); });
    for (const int status : cut)
        QVERIFY2(status == 200 || status >= 500, qPrintable(QString::number(status)));
    QVERIFY(proxy.restore());
    QVERIFY2(quenli::testing::waitUntil([&] { return wave([] {}) == allOk; }, 20000),
        "reads did not recover after the database came back");
}

// A fresh gateway's first requests all need the schema at once, and names it
// lacks make it reload while calls that picked their function are still
// running: every call still answers with its value, none with an empty 204.
void TestRestConcurrency::functionCallsOutliveSchemaReloads()
{
    quenli::gateway::Config config = quenli::gateway::Config::defaults();
    config.dbUrl = m_fixture->databaseUrl();
    config.port = 0;
    quenli::gateway::Gateway gateway(config);
    QString error;
    QVERIFY2(gateway.start(&error), qPrintable(error));

    const QByteArray token = m_fixture->userToken(U1);
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::make_unique<QNetworkAccessManager>());
    const auto request = [&](const QString &path) {
        QNetworkRequest r(QUrl(gateway.url().toString() + path));
        r.setRawHeader("apikey", m_fixture->anonKey());
        r.setRawHeader("Authorization", "Bearer " + token);
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        return r;
    };
    const QByteArray args = QStringLiteral(R"({"p_server_id":"%1"})").arg(S1).toUtf8();

    // Reloads are spaced out, so waves go on until several have happened
    // while calls were in flight.
    QElapsedTimer elapsed;
    elapsed.start();
    int wave = 0;
    while (wave < 2 || elapsed.elapsed() < 2500) {
        std::vector<std::pair<QNetworkReply *, bool>> sent; // reply, whether a call
        for (int i = 0; i < 64; ++i) {
            QNetworkAccessManager &client = *clients[size_t(i) % clients.size()];
            if (i % 8 == 7) {
                sent.emplace_back(
                    client.get(request(QStringLiteral("/rest/v1/missing_%1_%2?select=*").arg(wave).arg(i))), false);
            } else {
                sent.emplace_back(client.post(request(QStringLiteral("/rest/v1/rpc/member_count")), args), true);
            }
        }
        QVERIFY(quenli::testing::waitUntil(
            [&] { return std::all_of(sent.begin(), sent.end(), [](const auto &s) { return s.first->isFinished(); }); },
            60000));
        for (const auto &[reply, call] : sent) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray body = reply->readAll();
            reply->deleteLater();
            QCOMPARE(status, call ? 200 : 404);
            if (call)
                QCOMPARE(body, QByteArray("2"));
        }
        ++wave;
    }
}

// Requests that need the schema while it loads share that one load, and a
// reload leaves the snapshot an earlier request holds as it was.
void TestRestConcurrency::schemaLoadsOnceForConcurrentNeeds()
{
    using quenli::gateway::rest::SchemaRef;
    quenli::gateway::db::DbPool pool(m_fixture->databaseUrl(), 4);
    QVERIFY(pool.open());
    quenli::gateway::rest::SchemaCache cache(pool);

    const auto collect = [](std::vector<SchemaRef> &into, QCoro::Task<SchemaRef> task) -> QCoro::Task<> {
        into.push_back(co_await std::move(task));
    };
    std::vector<SchemaRef> first;
    for (int i = 0; i < 16; ++i)
        collect(first, cache.current());
    QVERIFY(quenli::testing::waitUntil([&] { return first.size() == 16; }, 15000));
    for (const SchemaRef &snapshot : first) {
        QVERIFY(snapshot);
        QCOMPARE(snapshot.get(), first.front().get());
    }
    QVERIFY(!first.front()->functions(u"member_count").isEmpty());

    // A name it lacks: one reload for all who asked, once the last load is a
    // second old; until then the snapshot stays.
    const SchemaRef old = first.front();
    QCOMPARE(quenli::testing::runTask(cache.refreshed(old)).get(), old.get());
    std::vector<SchemaRef> reloaded;
    QVERIFY(quenli::testing::waitUntil(
        [&] {
            reloaded.clear();
            for (int i = 0; i < 16; ++i)
                collect(reloaded, cache.refreshed(old));
            return quenli::testing::waitUntil([&] { return reloaded.size() == 16; }, 15000) && reloaded.front() != old;
        },
        5000));
    for (const SchemaRef &snapshot : reloaded)
        QCOMPARE(snapshot.get(), reloaded.front().get());
    QCOMPARE(quenli::testing::runTask(cache.current()).get(), reloaded.front().get());
    // The old one is whole still for whoever holds it.
    QVERIFY(old->table(u"notes") && !old->functions(u"member_count").isEmpty());
}
