/*
 * Plays an extension's backend on a loopback HTTP server. A webhook call reaches answer(), which
 * records it, awaits the script if there is one, and replies with the status and Location the test
 * chose. In the other direction, the two public post methods build a row and hand it to
 * postRest(), which writes it through the gateway's REST interface with the service key.
 */
#include "stub_extension.h"

#include <QCoroNetworkReply>

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace quenli::testing {

using gateway::http::HttpRequest;
using gateway::http::HttpResponse;

QByteArray StubExtension::Call::header(QByteArrayView name) const
{
    // The first match wins and names are compared without folding case here; a missing header
    // gives an empty array.
    for (const auto &[key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

StubExtension::StubExtension(QUrl gatewayUrl, QString serviceKey, QObject *parent)
    : QObject(parent)
    , m_server([this](HttpRequest request) { return answer(std::move(request)); })
    , m_gatewayUrl(std::move(gatewayUrl))
    , m_serviceKey(std::move(serviceKey))
{
}

bool StubExtension::listen()
{
    // The system picks the port, so webhookUrl() is useful only after this has succeeded.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl StubExtension::webhookUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/webhook").arg(m_server.port()));
}

QCoro::Task<HttpResponse> StubExtension::answer(HttpRequest request)
{
    // The stub may be destroyed while the script is awaited. After that point members may be
    // touched only if this pointer is still set.
    QPointer<StubExtension> self(this);
    Call call { QJsonDocument::fromJson(request.body).object(), request.headers, request.body };
    // Recorded before the script runs, so calls() already includes this call. The script gets the
    // local copy, which stays valid even if further calls make the list grow.
    m_calls.append(call);
    if (m_script)
        co_await m_script(call);
    if (!self)
        co_return HttpResponse::empty(500);
    // Status and Location are read after the script, so a script can still change them for this
    // very answer.
    HttpResponse response = HttpResponse::json(m_status, QByteArrayLiteral(R"({"ok":true})"));
    if (!m_location.isEmpty())
        response.setHeader("Location", m_location);
    co_return response;
}

QCoro::Task<int> StubExtension::postBotMessage(QString channelId, QString botUserId, QString content)
{
    const QJsonObject row { { QStringLiteral("channel_id"), channelId }, { QStringLiteral("user_id"), botUserId },
        { QStringLiteral("content"), content } };
    co_return co_await postRest(QStringLiteral("messages"), row, QByteArrayLiteral("return=minimal"), QString());
}

QCoro::Task<int> StubExtension::postPanelState(QString serverId, QString extensionId, QJsonObject state)
{
    const QJsonObject row { { QStringLiteral("server_id"), serverId }, { QStringLiteral("extension_id"), extensionId },
        { QStringLiteral("user_id"), QJsonValue::Null }, { QStringLiteral("state"), state } };
    // Asks for an existing row that conflicts on these three columns to be updated instead of the
    // insert being refused.
    co_return co_await postRest(QStringLiteral("extension_panel_states"), row,
        QByteArrayLiteral("resolution=merge-duplicates, return=minimal"),
        QStringLiteral("on_conflict=server_id,extension_id,user_id"));
}

// Parameters are taken by value because a coroutine keeps its own copies across suspension,
// whereas references could dangle.
QCoro::Task<int> StubExtension::postRest(QString table, QJsonObject row, QByteArray prefer, QString query)
{
    QUrl url = m_gatewayUrl;
    url.setPath(QStringLiteral("/rest/v1/") + table);
    if (!query.isEmpty())
        url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("apikey", m_serviceKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + m_serviceKey.toUtf8());
    request.setRawHeader("Prefer", prefer);
    QNetworkReply *reply = co_await m_network.post(request, QJsonDocument(row).toJson(QJsonDocument::Compact));
    // Gives 0 when no HTTP response arrived.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    co_return status;
}

} // namespace quenli::testing
