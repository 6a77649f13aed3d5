/*
 * Runs a gateway inside the test process on a shared database and gives tests blocking calls to
 * it. The backend must be set first; the constructor then fills the settings, a test may change
 * them, and start() builds the gateway that requests and sql() need. The JSON, sign-up and grant
 * helpers all go through send() and real HTTP, while sql() takes a privileged transaction from the
 * gateway's own pool. Both wrap a coroutine in runTask(), so callers get a plain value.
 */
#include "gateway_fixture.h"

#include "gateway/db/transaction.h"
#include "support/coro_test.h"
#include "support/local_backend.h"

#include <QCoroNetworkReply>

#include <QBuffer>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRandomGenerator>

namespace quenli::testing {

namespace {
// Not owned: main keeps the backend alive and resets this pointer to null before the backend goes.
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

QJsonObject Reply::json() const
{
    // A body that is not a JSON object gives an empty object rather than an error, so status is
    // what tells the cases apart.
    return QJsonDocument::fromJson(body).object();
}

QJsonArray Reply::array() const
{
    return QJsonDocument::fromJson(body).array();
}

GatewayFixture::GatewayFixture(int jwtLifetimeSeconds)
    : clock(core::SystemClock().now())
{
    m_config = gateway::Config::defaults();
    m_config.jwtLifetimeSeconds = jwtLifetimeSeconds;
    m_config.storageDir = m_storage.path();
    // Port 0 lets the system pick a free port, which is why requests take their address from
    // url().
    m_config.port = 0;
    m_config.privateWebhooks = true; // the stub extensions answer on loopback
}

GatewayFixture::~GatewayFixture() = default;

bool GatewayFixture::start(QString *error)
{
    if (!g_backend || !g_backend->isRunning()) {
        *error = g_backend ? g_backend->errorString() : QStringLiteral("no backend");
        return false;
    }
    m_config.dbUrl = dbPort ? g_backend->dbUrlOnPort(dbPort) : g_backend->dbUrl();
    // The gateway gets a pointer to the fixture's clock. Clock and storage directory are declared
    // before m_gateway, so they are destroyed after it; keep that order.
    m_gateway = std::make_unique<gateway::Gateway>(m_config, &clock);
    return m_gateway->start(error);
}

Reply GatewayFixture::send(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body,
    const QString &bearer, const QList<std::pair<QByteArray, QByteArray>> &extraHeaders)
{
    QNetworkRequest request(QUrl(url().toString() + pathAndQuery, QUrl::TolerantMode));
    request.setRawHeader("apikey", m_config.anonKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + (bearer.isEmpty() ? m_config.anonKey : bearer).toUtf8());
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // setRawHeader replaces a header of the same name, so these must come last to override the
    // defaults above.
    for (const auto &[name, value] : extraHeaders)
        request.setRawHeader(name, value);
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // variable that lives until runTask() returns.
    auto task = [&]() -> QCoro::Task<Reply> {
        QBuffer *buffer = new QBuffer;
        buffer->setData(body);
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, buffer);
        // The body must stay readable while the request runs; as a child of the reply, the buffer
        // is deleted together with it.
        buffer->setParent(reply);
        co_await reply;
        Reply result;
        // When no HTTP response arrived the attribute is missing, and status becomes 0.
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        for (const auto &[name, value] : reply->rawHeaderPairs())
            result.headers.insert(name.toLower(), value);
        // Deleted later because the coroutine may have been resumed from within one of the reply's
        // own signals.
        reply->deleteLater();
        co_return result;
    };
    return runTask(task());
}

Reply GatewayFixture::postJson(const QString &pathAndQuery, const QJsonObject &body, const QString &bearer)
{
    return send("POST", pathAndQuery, QJsonDocument(body).toJson(QJsonDocument::Compact), bearer);
}

Account GatewayFixture::signUp(const QString &prefix)
{
    Account account;
    const QString suffix = QString::number(QRandomGenerator::global()->bounded(100000000), 36);
    // The number is below 36^6, so the suffix has at most six characters. A prefix of up to 18
    // keeps it whole: 18 + 1 + 6 = 25. With a longer prefix the cut would eat into the part that
    // makes the name unique.
    account.username = (prefix + u'_' + suffix).left(25);
    account.email = account.username.toLower() + QStringLiteral("@example.test");
    account.password = QStringLiteral("secret-") + suffix;
    const Reply reply = postJson(QStringLiteral("/auth/v1/signup"),
        { { QStringLiteral("email"), account.email }, { QStringLiteral("password"), account.password },
            { QStringLiteral("data"), QJsonObject { { QStringLiteral("username"), account.username } } } });
    const QJsonObject session = reply.json();
    account.accessToken = session.value(u"access_token").toString();
    account.refreshToken = session.value(u"refresh_token").toString();
    account.authId = session.value(u"user").toObject().value(u"id").toString();
    // The users row has an id of its own, looked up here by the auth id. A reply without a session
    // leaves the tokens and both ids empty.
    account.userId
        = sql(QStringLiteral("select id::text from public.users where auth_id::text = $1"), { account.authId });
    return account;
}

Reply GatewayFixture::passwordGrant(const QString &email, const QString &password)
{
    return postJson(QStringLiteral("/auth/v1/token?grant_type=password"),
        { { QStringLiteral("email"), email }, { QStringLiteral("password"), password } });
}

Reply GatewayFixture::refreshGrant(const QString &refreshToken)
{
    return postJson(QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
        { { QStringLiteral("refresh_token"), refreshToken } });
}

QString GatewayFixture::sql(const QString &statement, const QStringList &params)
{
    auto task = [&]() -> QCoro::Task<QString> {
        gateway::db::Transaction tx = co_await gateway::db::Transaction::beginPrivileged(m_gateway->pool());
        QList<gateway::db::PgParam> bound;
        for (const QString &param : params)
            bound << gateway::db::PgParam(param);
        const gateway::db::PgResult result = co_await tx.exec(statement.toUtf8(), bound);
        // Committed before returning, so that the gateway's other connections see the change in
        // the next request.
        co_await tx.commit();
        co_return result.rows() > 0 && result.columns() > 0 ? result.text(0, 0) : QString();
    };
    return runTask(task());
}

} // namespace quenli::testing
