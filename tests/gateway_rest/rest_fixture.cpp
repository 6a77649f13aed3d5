/*
 * Sets up a gateway to test against and sends it HTTP requests one at a time. The constructor
 * starts a backend, then either takes that backend's gateway or loads a separate database and runs
 * a gateway in this process. Both ways end with m_url and m_ready set, or with m_error telling
 * what failed, and send() builds its requests on m_url.
 */
#include "rest_fixture.h"

#include "gateway/jwt.h"
#include "support/coro_test.h"

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrl>

#include <libpq-fe.h>

namespace quenli::testing {

namespace {

// Runs a script of several statements as the superuser.
bool apply(const QString &dbUrl, const QByteArray &sql, QString *error)
{
    PGconn *conn = PQconnectdb(dbUrl.toUtf8().constData());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PQclear(PQexec(conn, "set client_min_messages = warning"));
        // Only the last statement's result comes back, and an error ends the script there. A
        // script of several statements is one transaction, where create database is not allowed,
        // so that command is sent alone.
        PGresult *result = PQexec(conn, sql.constData());
        ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
    }
    if (!ok)
        *error = QString::fromUtf8(PQerrorMessage(conn));
    PQfinish(conn);
    return ok;
}

QByteArray readFile(const QString &path)
{
    // An unreadable file gives an empty script. The server's answer to it is neither of the two
    // statuses apply() accepts, so the set-up stops there.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

RestFixture::RestFixture(Kind kind)
    : m_backend(
        std::make_unique<LocalBackend>(LocalBackend::Options { kind == Kind::Application, kind == Kind::Fixture }))
{
    if (!m_backend->isRunning()) {
        m_error = m_backend->errorString();
        return;
    }
    if (kind == Kind::Fixture) {
        startFixture();
        return;
    }
    m_url = m_backend->url();
    m_ready = m_url.isValid() && !m_url.isEmpty();
    if (!m_ready)
        m_error = QStringLiteral("the backend started no gateway");
}

void RestFixture::startFixture()
{
    // Beside the application's database, so the fixture's tables stand alone.
    if (!apply(m_backend->dbUrl(), "create database rest_fixture", &m_error))
        return;
    QString dbUrl = m_backend->dbUrl();
    // Only the database name after the last slash changes: a URL ending in /postgres now ends in
    // /rest_fixture, with the same user, host and port.
    dbUrl.truncate(dbUrl.lastIndexOf(u'/'));
    dbUrl += QStringLiteral("/rest_fixture");
    for (const QString &file : { QStringLiteral(QUENLI_SOURCE_DIR "/backend/local/00_platform.sql"),
             QStringLiteral(QUENLI_FIXTURE_DIR "/fixture.sql") }) {
        if (!apply(dbUrl, readFile(file), &m_error))
            return;
    }
    m_dbUrl = dbUrl;
    gateway::Config config = gateway::Config::defaults();
    config.dbUrl = dbUrl;
    // Port 0 leaves the choice to the system, so the address is read from the gateway after
    // start().
    config.port = 0;
    m_gateway = std::make_unique<gateway::Gateway>(config);
    m_ready = m_gateway->start(&m_error);
    m_url = m_gateway->url();
}

QByteArray RestFixture::Reply::header(const QByteArray &name) const
{
    // HTTP header names ignore case. For a repeated header the first value wins, and a missing one
    // gives an empty array.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

RestFixture::Reply RestFixture::send(const Call &call)
{
    // The path is appended as it stands, so a caller must encode special characters in it. Only
    // the query is encoded here: a value a&b becomes a%26b and does not split into two items.
    QByteArray target = m_url.toEncoded() + call.path.toUtf8();
    QByteArrayList items;
    for (const auto &[key, value] : call.query)
        items.append(QUrl::toPercentEncoding(key, ".") + '=' + QUrl::toPercentEncoding(value));
    if (!items.isEmpty())
        target += '?' + items.join('&');
    QNetworkRequest request(QUrl::fromEncoded(target, QUrl::StrictMode));
    if (call.withApiKey)
        request.setRawHeader("apikey", anonKey());
    request.setRawHeader("Authorization", "Bearer " + (call.token.isEmpty() ? anonKey() : call.token));
    if (!call.body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // Applied last, because setRawHeader replaces a header of the same name: a call can override
    // the content type, the key or the bearer token set above.
    for (const auto &[name, value] : call.headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = m_network.sendCustomRequest(request, call.method, call.body);
    waitUntil([reply] { return reply->isFinished(); });
    Reply out;
    // Stays 0 when no HTTP response arrived, for example on a refused connection.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.json = QJsonDocument::fromJson(out.body);
    for (const auto &pair : reply->rawHeaderPairs())
        out.headers.append({ pair.first, pair.second });
    reply->deleteLater();
    return out;
}

QByteArray RestFixture::userToken(const QString &userId, qint64 lifetimeSeconds) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The expiry is counted from now, so a negative lifetime gives a token that has already
    // expired: -60 puts it a minute in the past. The secret is the default one, which
    // startFixture() leaves unchanged in its gateway's configuration.
    return gateway::jwt::sign(
        { { QStringLiteral("sub"), userId }, { QStringLiteral("role"), QStringLiteral("authenticated") },
            { QStringLiteral("aud"), QStringLiteral("authenticated") },
            { QStringLiteral("exp"), double(now + lifetimeSeconds) } },
        gateway::Config::defaults().jwtSecret);
}

QByteArray RestFixture::serviceKey() const
{
    return gateway::Config::defaults().serviceKey.toUtf8();
}

QByteArray RestFixture::anonKey() const
{
    return gateway::Config::defaults().anonKey.toUtf8();
}

bool sameJson(const QByteArray &actual, const QByteArray &expected)
{
    const QJsonDocument a = QJsonDocument::fromJson(actual);
    const QJsonDocument b = QJsonDocument::fromJson(expected);
    // One side that is no document is enough to wrap both, so an object compared with a bare 3
    // becomes two different arrays.
    if (a.isNull() || b.isNull()) {
        // Bare scalars ("3", "null") are not documents; compare them wrapped.
        return QJsonDocument::fromJson("[" + actual + "]") == QJsonDocument::fromJson("[" + expected + "]");
    }
    return a == b;
}

} // namespace quenli::testing
