#include "rest_fixture.h"

#include "gateway/jwt.h"
#include "support/coro_test.h"

#include <QDateTime>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrl>

namespace quenli::testing {

RestFixture::RestFixture()
    : m_cluster(std::make_unique<PgCluster>())
{
    if (!m_cluster->isRunning()) {
        m_error = m_cluster->errorString();
        return;
    }
    for (const QString &file : { QStringLiteral(QUENLI_SOURCE_DIR "/backend/local/00_platform.sql"),
             QStringLiteral(QUENLI_FIXTURE_DIR "/fixture.sql") }) {
        if (!m_cluster->applyFile(file, &m_error))
            return;
    }
    gateway::Config config = gateway::Config::defaults();
    config.dbUrl = m_cluster->dbUrl();
    config.port = 0;
    m_gateway = std::make_unique<gateway::Gateway>(config);
    m_ready = m_gateway->start(&m_error);
}

QByteArray RestFixture::Reply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

RestFixture::Reply RestFixture::send(const Call &call)
{
    QByteArray target = m_gateway->url().toEncoded() + call.path.toUtf8();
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
    for (const auto &[name, value] : call.headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = m_network.sendCustomRequest(request, call.method, call.body);
    waitUntil([reply] { return reply->isFinished(); });
    Reply out;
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
    return gateway::jwt::sign(
        { { QStringLiteral("sub"), userId }, { QStringLiteral("role"), QStringLiteral("authenticated") },
            { QStringLiteral("aud"), QStringLiteral("authenticated") },
            { QStringLiteral("exp"), double(now + lifetimeSeconds) } },
        m_gateway->config().jwtSecret);
}

QByteArray RestFixture::serviceKey() const
{
    return m_gateway->config().serviceKey.toUtf8();
}

QByteArray RestFixture::anonKey() const
{
    return m_gateway->config().anonKey.toUtf8();
}

bool sameJson(const QByteArray &actual, const QByteArray &expected)
{
    const QJsonDocument a = QJsonDocument::fromJson(actual);
    const QJsonDocument b = QJsonDocument::fromJson(expected);
    if (a.isNull() || b.isNull()) {
        // Bare scalars ("3", "null") are not documents; compare them wrapped.
        return QJsonDocument::fromJson("[" + actual + "]") == QJsonDocument::fromJson("[" + expected + "]");
    }
    return a == b;
}

} // namespace quenli::testing
