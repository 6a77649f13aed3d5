/*
 * Runs a gateway inside the test process, on the database main shares, and gives tests the means
 * to act on it. The constructor fixes the configuration, start() connects it to the database, and
 * after that the helpers create rows through the gateway's own pool, sign tokens and make HTTP
 * requests. Helpers that do asynchronous work wrap it in a coroutine and block on runTask(), so
 * tests read as straight-line code. Only signing works before start().
 */
#include "realtime_fixture.h"

#include "gateway/db/transaction.h"
#include "gateway/jwt.h"
#include "support/coro_test.h"
#include "support/local_backend.h"

#include <QCoroNetworkReply>

#include <QJsonDocument>
#include <QNetworkReply>
#include <QUuid>

namespace quenli::testing {

namespace {
// Borrowed, not owned: main sets it before the classes that need a database and clears it
// afterwards.
LocalBackend *g_backend = nullptr;
}

LocalBackend *sharedBackend()
{
    return g_backend;
}

void setSharedBackend(LocalBackend *backend)
{
    g_backend = backend;
}

// The clock starts at the real time and from then on moves only when a test moves it.
RealtimeFixture::RealtimeFixture(gateway::Config config)
    : clock(core::SystemClock().now())
    , m_config(std::move(config))
{
    // These two override whatever the caller passed: files go to a temporary directory, and port 0
    // lets the system pick a free port, so tests must ask url() for the address.
    m_config.storageDir = m_storage.path();
    m_config.port = 0;
}

// Members go in reverse order of declaration, so the gateway is destroyed before the storage
// directory and the clock it points to.
RealtimeFixture::~RealtimeFixture() = default;

bool RealtimeFixture::start(QString *error)
{
    if (!g_backend || !g_backend->isRunning()) {
        *error = g_backend ? g_backend->errorString() : QStringLiteral("no backend");
        return false;
    }
    // A dbPort of 0 means a direct connection. It is read only here, so setting it later has no
    // effect.
    m_config.dbUrl = dbPort ? g_backend->dbUrlOnPort(dbPort) : g_backend->dbUrl();
    m_gateway = std::make_unique<gateway::Gateway>(m_config, &clock);
    return m_gateway->start(error);
}

QString RealtimeFixture::sign(const QJsonObject &claims) const
{
    return QString::fromUtf8(gateway::jwt::sign(claims, m_config.jwtSecret));
}

QString RealtimeFixture::tokenFor(const Person &person, qint64 lifetimeSeconds) const
{
    // Token times are whole seconds on the test's clock. At 1,700,000,000,500,000 microseconds,
    // iat is 1700000000 and the default lifetime gives exp 1700003600. A negative lifetime gives a
    // token that has already expired.
    const qint64 now = clock.now().microseconds() / 1'000'000;
    return sign({ { QStringLiteral("sub"), person.authId }, { QStringLiteral("role"), QStringLiteral("authenticated") },
        { QStringLiteral("aud"), QStringLiteral("authenticated") }, { QStringLiteral("iat"), now },
        { QStringLiteral("exp"), now + lifetimeSeconds } });
}

QString RealtimeFixture::sql(const QString &statement, const QStringList &params)
{
    // The coroutine uses the arguments by reference, which holds because runTask() does not return
    // before it is done. The lambda is named for the same reason: its captures must outlive the
    // suspended coroutine.
    auto task = [&]() -> QCoro::Task<QString> {
        gateway::db::Transaction tx = co_await gateway::db::Transaction::beginPrivileged(m_gateway->pool());
        // Every parameter is bound from a string, so statements cast where a column needs another
        // type, as in $1::uuid.
        QList<gateway::db::PgParam> bound;
        for (const QString &param : params)
            bound << gateway::db::PgParam(param);
        const gateway::db::PgResult result = co_await tx.exec(statement.toUtf8(), bound);
        // Committed before returning, so the gateway's other connections see the change as soon as
        // sql() is back.
        co_await tx.commit();
        co_return result.rows() > 0 && result.columns() > 0 ? result.text(0, 0) : QString();
    };
    return runTask(task());
}

Person RealtimeFixture::newPerson(const QString &prefix)
{
    Person person;
    person.authId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Part of the random id keeps names unique in the shared database, for example
    // "alice_1b9d6bcd".
    const QString username = prefix + u'_' + person.authId.left(8);
    sql(QStringLiteral("insert into auth.users (id, email, raw_user_meta_data)"
                       " values ($1::uuid, $2, jsonb_build_object('username', $3::text))"),
        { person.authId, username + QStringLiteral("@example.test"), username });
    // The profile row is not inserted here: the database has to create it from the auth row.
    // Without one, userId stays empty.
    person.userId
        = sql(QStringLiteral("select id::text from public.users where auth_id = $1::uuid"), { person.authId });
    return person;
}

Community RealtimeFixture::newCommunity()
{
    Community community;
    community.alice = newPerson(QStringLiteral("alice"));
    community.bob = newPerson(QStringLiteral("bob"));
    community.carol = newPerson(QStringLiteral("carol"));
    community.server = sql(QStringLiteral("insert into public.servers (name, owner_id) values ('Town', $1::uuid)"
                                          " returning id::text"),
        { community.alice.userId });
    // Carol is left out on purpose; tests use her as the outsider.
    sql(QStringLiteral("insert into public.server_members (server_id, user_id) values ($1::uuid, $2::uuid),"
                       " ($1::uuid, $3::uuid)"),
        { community.server, community.alice.userId, community.bob.userId });
    const QString newChannel
        = QStringLiteral("insert into public.channels (server_id, name) values ($1::uuid, $2) returning id::text");
    community.channelX = sql(newChannel, { community.server, QStringLiteral("x") });
    community.channelY = sql(newChannel, { community.server, QStringLiteral("y") });
    community.hidden = sql(newChannel, { community.server, QStringLiteral("staff") });
    // The default role may not view the staff channel.
    sql(QStringLiteral("insert into public.channel_permission_overrides (channel_id, role_id, deny)"
                       " select $1::uuid, id, 1 from public.server_roles where server_id = $2::uuid and is_default"),
        { community.hidden, community.server });
    return community;
}

QString RealtimeFixture::insertMessage(const QString &channel, const Person &author, const QString &content)
{
    // Rows refer to the author by profile id, not by the auth id that tokens carry.
    return sql(
        QStringLiteral("insert into public.messages (channel_id, user_id, content) values ($1::uuid, $2::uuid, $3)"
                       " returning id::text"),
        { channel, author.userId, content });
}

int RealtimeFixture::httpBroadcast(const QString &bearer, const QJsonObject &body)
{
    QNetworkRequest request(QUrl(url().toString() + QStringLiteral("/realtime/v1/api/broadcast")));
    // The API key is the anonymous one whatever the bearer is, so the bearer alone decides the
    // caller's role.
    request.setRawHeader("apikey", m_config.anonKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray data = QJsonDocument(body).toJson(QJsonDocument::Compact);
    auto task = [&]() -> QCoro::Task<int> {
        QNetworkReply *reply = m_network.post(request, data);
        co_await reply;
        // Stays 0 when no HTTP response came, which matches no expected status.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        co_return status;
    };
    return runTask(task());
}

std::pair<int, QByteArray> RealtimeFixture::get(const QString &pathAndQuery)
{
    // The path may carry a query, so it is joined as text and parsed as a whole. No key header is
    // set; a key has to be in the query.
    QNetworkRequest request(QUrl(url().toString() + pathAndQuery, QUrl::TolerantMode));
    auto task = [&]() -> QCoro::Task<std::pair<int, QByteArray>> {
        QNetworkReply *reply = m_network.get(request);
        co_await reply;
        std::pair<int, QByteArray> result { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->readAll() };
        reply->deleteLater();
        co_return result;
    };
    return runTask(task());
}

} // namespace quenli::testing
