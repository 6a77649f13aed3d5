#include "tst_rest_concurrency.h"

#include "support/coro_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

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
