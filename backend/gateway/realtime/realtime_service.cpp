/*
 * Admits WebSocket clients to the live feed and takes broadcasts sent over plain HTTP. An upgrade
 * enters through takeUpgrade, which either answers a refusal itself or passes the TCP socket to
 * the WebSocket server; acceptPending later collects the finished handshake and wraps it in a
 * RealtimeSocket. The two steps share m_upgrading, keyed by the peer's address and port, to pair a
 * WebSocket with the TCP socket beneath it. Broadcasts are authenticated, checked message by
 * message, and then fanned out by the hub.
 */
#include "gateway/realtime/realtime_service.h"

#include "core/logging.h"
#include "gateway/realtime/realtime_socket.h"
#include "gateway/realtime/realtime_token.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

namespace quenli::gateway::realtime {

namespace {

// The checks of one change are spread over these, so more of them shorten
// the wait for a change with many subscribers, up to the database's cores:
// those of this machine, where the local database runs. More connections
// than cores only share them, each with its own fixed cost per check.
int checkConnections()
{
    // Four cores give 4 connections and sixteen give 8; an undetected count, which Qt reports as
    // 1, still gives 2.
    return std::clamp(QThread::idealThreadCount(), 2, 8);
}

http::HttpResponse errorReply(int status, const QString &message)
{
    return http::HttpResponse::json(status, QJsonDocument(QJsonObject { { QStringLiteral("error"), message } }));
}

QString peerOf(const QHostAddress &address, quint16 port)
{
    return address.toString() + u' ' + QString::number(port);
}

// The query comes first because browsers cannot set headers on a WebSocket. acceptPending repeats
// this order and must stay in step, or a key admitted here could fail there.
QByteArray apiKeyOf(const http::HttpRequest &request)
{
    QByteArray key = request.queryValue(u"apikey").toUtf8();
    if (key.isEmpty())
        key = request.header("x-api-key");
    if (key.isEmpty())
        key = request.header("apikey");
    return key;
}

} // namespace

// m_realtime and m_hub each take a reference to the other, so whichever is built first must only
// store it, as the hub's constructor does.
RealtimeService::RealtimeService(const Context &context, RealtimeLimits limits, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_zone([](std::exception_ptr error) {
        qCWarning(core::lcGatewayRealtime).noquote() << core::ErrorZone::formatUnhandled(error);
    })
    , m_catalog(context.pool)
    , m_access(context.pool)
    , m_checkPool(context.pool.url(), checkConnections())
    , m_visibility(m_checkPool)
    , m_realtime { context, m_catalog, m_access, m_hub, m_visibility, m_zone, limits }
    , m_hub(m_realtime)
    , m_feed(m_realtime)
    , m_server(QStringLiteral("quenli_gateway"), QWebSocketServer::NonSecureMode)
{
    m_server.setMaxPendingConnections(1024);
    connect(&m_server, &QWebSocketServer::newConnection, this, &RealtimeService::acceptPending);
}

RealtimeService::~RealtimeService()
{
    // Sockets reach the hub as they go, so they go first.
    const QList<RealtimeSocket *> sockets = findChildren<RealtimeSocket *>(Qt::FindDirectChildrenOnly);
    // Left to QObject, these children would be deleted only after the members, the hub included,
    // were destroyed.
    qDeleteAll(sockets);
}

bool RealtimeService::start(QString *error)
{
    m_checkPool.setReconnectDelays({ m_context.config.dbReconnectMinMs, m_context.config.dbReconnectMaxMs });
    // The feed is not started when the pool fails to open.
    return m_checkPool.open(error) && m_feed.start(error);
}

TokenCheck RealtimeService::connectionToken(const QByteArray &apiKey) const
{
    return checkToken(m_context.auth, apiKey);
}

// Empty when the client may go on. The key is checked first, so a request with a bad key and a bad
// version gets 401, not 400.
std::optional<http::HttpResponse> RealtimeService::refusal(const http::HttpRequest &request) const
{
    const TokenCheck token = connectionToken(apiKeyOf(request));
    if (!token.ok)
        return errorReply(401, token.message);
    if (!framingFor(request.queryValue(u"vsn")))
        return errorReply(400, QStringLiteral("Unsupported protocol version: ") + request.queryValue(u"vsn"));
    return std::nullopt;
}

// False leaves the socket with the caller; true means it was taken, even if only to be refused.
bool RealtimeService::takeUpgrade(QTcpSocket *socket, const http::HttpRequest &head)
{
    if (head.path != u"/realtime/v1/websocket")
        return false;
    if (const std::optional<http::HttpResponse> refused = refusal(head)) {
        // Answered here and closed: a WebSocket client waits for the end of
        // the connection, not of a keep-alive reply.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(refused->status) + ' ' + http::reasonPhrase(refused->status)
            + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(refused->body.size())
            + "\r\nConnection: close\r\n\r\n" + refused->body;
        socket->setParent(this);
        socket->readAll(); // unread input would turn the close into a reset
        // disconnectFromHost still flushes the written reply, so the socket may be deleted only
        // once it reports the disconnect.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->write(out);
        socket->disconnectFromHost();
        return true;
    }
    const QString peer = peerOf(socket->peerAddress(), socket->peerPort());
    m_upgrading.insert(peer, socket);
    // Drops the entry only if its pointer is null: a newer connection may have reused the same
    // address and port, and its entry must stay.
    connect(socket, &QObject::destroyed, this, [this, peer] {
        if (!m_upgrading.value(peer))
            m_upgrading.remove(peer);
    });
    // The server reads the handshake itself, so the request head must still be unread in the
    // socket.
    m_server.handleConnection(socket);
    return true;
}

void RealtimeService::acceptPending()
{
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        // Taking the entry ends the pairing; the pointer is null if none is found or the TCP
        // socket is already gone.
        const QPointer<QTcpSocket> wire = m_upgrading.take(peerOf(socket->peerAddress(), socket->peerPort()));
        const QUrlQuery query(socket->requestUrl());
        const QString vsn = query.queryItemValue(QStringLiteral("vsn"), QUrl::FullyDecoded);
        QByteArray apiKey = query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8();
        if (apiKey.isEmpty())
            apiKey = socket->request().rawHeader("x-api-key");
        if (apiKey.isEmpty())
            apiKey = socket->request().rawHeader("apikey");
        const std::optional<Framing> framing = framingFor(vsn);
        TokenCheck token = connectionToken(apiKey);
        // takeUpgrade's results do not travel with the connection, so framing and token are worked
        // out again for the RealtimeSocket.
        if (!framing || !token.ok) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, token.message);
            socket->deleteLater();
            continue;
        }
        auto *client = new RealtimeSocket(socket, wire.data(), *framing, std::move(token), m_realtime);
        // The destructor finds clients as direct children, so this parent must not change.
        client->setParent(this);
    }
}

QCoro::Task<http::HttpResponse> RealtimeService::handle(http::HttpRequest request)
{
    // Upgrades are served by takeUpgrade; a request for this path that gets here ends in an error
    // either way.
    if (request.subPath == u"/websocket") {
        if (std::optional<http::HttpResponse> refused = refusal(request))
            co_return std::move(*refused);
        co_return errorReply(400, QStringLiteral("Expected a WebSocket upgrade"));
    }
    if (request.subPath == u"/api/broadcast") {
        if (request.method != "POST")
            co_return errorReply(405, QStringLiteral("Method not allowed"));
        co_return co_await broadcast(std::move(request));
    }
    co_return errorReply(404, QStringLiteral("Not found"));
}

// Judges the head alone: status 100 tells the client to continue with its body, which broadcast
// authenticates again.
QCoro::Task<http::HttpResponse> RealtimeService::admit(http::HttpRequest head)
{
    const AuthResult auth = m_context.auth.authenticate(head);
    if (const auto keyError = RequestAuth::apiKeyError(auth))
        co_return *keyError;
    if (!auth.ok())
        co_return errorReply(401, auth.message);
    co_return http::HttpResponse::empty(100);
}

QCoro::Task<http::HttpResponse> RealtimeService::broadcast(http::HttpRequest request)
{
    const AuthResult auth = m_context.auth.authenticate(request);
    if (const auto keyError = RequestAuth::apiKeyError(auth))
        co_return *keyError;
    if (!auth.ok())
        co_return errorReply(401, auth.message);
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    const QJsonValue list = body.object().value(u"messages");
    // A body that is not valid JSON ends here too, since it parses to an empty object without the
    // list.
    if (!list.isArray())
        co_return errorReply(400, QStringLiteral("The body needs a \"messages\" list"));

    struct Outgoing {
        QString topic;
        bool isPrivate;
        QJsonObject message;
    };
    // Collected first and sent after the loop, so a request is all or nothing: if the third of
    // three messages is forbidden, the first two are not sent either.
    QList<Outgoing> outgoing;
    for (const QJsonValue &entry : list.toArray()) {
        const QJsonObject item = entry.toObject();
        const QString topic = item.value(u"topic").toString();
        const QString event = item.value(u"event").toString();
        if (topic.isEmpty() || event.isEmpty() || !item.value(u"payload").isObject())
            co_return errorReply(400, QStringLiteral("Each message needs a topic, an event and an object payload"));
        // Anything but a JSON true counts as public, even the string "true".
        const bool isPrivate = item.value(u"private").toBool();
        const bool allowed = co_await m_access.mayWrite(auth.caller, topic, isPrivate);
        if (!allowed)
            co_return errorReply(
                403, QStringLiteral("You do not have permissions to write to this Channel topic: ") + topic);
        // Access is checked on the bare topic, but channels are joined under the prefixed one:
        // "room" is sent to "realtime:room".
        outgoing.append({ QStringLiteral("realtime:") + topic, isPrivate,
            { { QStringLiteral("type"), QStringLiteral("broadcast") }, { QStringLiteral("event"), event },
                { QStringLiteral("payload"), item.value(u"payload") } } });
    }
    // With no sender, no channel is skipped. The delivery count is dropped, so the reply is 202
    // even if nobody listens.
    for (const Outgoing &message : std::as_const(outgoing))
        m_hub.broadcast(message.topic, message.isPrivate, message.message, nullptr);
    co_return http::HttpResponse::empty(202);
}

} // namespace quenli::gateway::realtime
