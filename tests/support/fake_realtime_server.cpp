/*
 * Plays the server side of a channel-based WebSocket protocol on loopback, so tests can watch and
 * steer a client. The TCP listener hands its sockets to the WebSocket server, and finished
 * connections are kept in m_connections. Each text frame is recorded and dispatched by onFrame,
 * which answers through reply and send. Joined channels are stored per connection under the full
 * prefixed topic, while the public methods take bare channel names. The push methods walk those
 * same tables, so they reach a channel only once its join has been accepted.
 */
#include "support/fake_realtime_server.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace quenli::testing {

namespace {

const QString kTopicPrefix = QStringLiteral("realtime:");

// Topics without the prefix, such as "phoenix", come back unchanged.
QString channelOf(const QString &topic)
{
    return topic.startsWith(kTopicPrefix) ? topic.mid(kTopicPrefix.size()) : topic;
}

// A ref may arrive as a number or as text; both are kept as text, so 7 and "7" are stored alike. A
// null or absent ref gives an empty string, which send() writes as null again.
QString refText(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

// Gives a column's value in the text form that filters are written in. Null, arrays and objects
// all become "null", so "eq.null" matches a null column.
QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Seventeen significant digits keep different doubles apart. 0.1 becomes
        // "0.10000000000000001", which still equals a filter's "0.1" because compareValues parses
        // both back to numbers.
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QStringLiteral("null");
    }
}

// Orders by number only when both sides parse as numbers: "10" against "9" gives 1, although as
// text "10" would sort first. If either side does not parse, both are compared as text.
int compareValues(const QString &left, const QString &right)
{
    bool leftNumber = false;
    bool rightNumber = false;
    const double a = left.toDouble(&leftNumber);
    const double b = right.toDouble(&rightNumber);
    if (leftNumber && rightNumber)
        return a < b ? -1 : (a > b ? 1 : 0);
    return left.compare(right);
}

/// "column=op.value" against a row; an empty filter matches everything.
bool filterMatches(const QString &filter, const QJsonObject &row)
{
    if (filter.trimmed().isEmpty())
        return true;
    const qsizetype equals = filter.indexOf(QLatin1Char('='));
    // The search starts at the equals sign, so a dot in the value is left alone. "price=gt.9.5"
    // has its equals sign at 5 and the dot at 8, giving column "price", operator "gt" and value
    // "9.5".
    const qsizetype dot = filter.indexOf(QLatin1Char('.'), equals);
    if (equals <= 0 || dot < 0)
        return false;
    const QString column = filter.left(equals);
    const QString op = filter.mid(equals + 1, dot - equals - 1);
    const QString expected = filter.mid(dot + 1);
    // A column absent from the row fails every operator, "neq" included.
    if (!row.contains(column))
        return false;
    const QString actual = valueText(row.value(column));
    if (op == QLatin1String("in")) {
        QString list = expected;
        if (list.startsWith(QLatin1Char('(')) && list.endsWith(QLatin1Char(')')))
            list = list.mid(1, list.size() - 2);
        const QStringList items = list.split(QLatin1Char(','));
        for (QString item : items) {
            item = item.trimmed();
            // The size check matters for an item that is a single quote character: it both starts
            // and ends with a quote, yet has no pair to strip.
            if (item.startsWith(QLatin1Char('"')) && item.endsWith(QLatin1Char('"')) && item.size() >= 2)
                item = item.mid(1, item.size() - 2);
            // Items use the same comparison as the other operators, so a column holding 5 matches
            // "in.(4,5.0)".
            if (compareValues(actual, item) == 0)
                return true;
        }
        return false;
    }
    const int order = compareValues(actual, expected);
    if (op == QLatin1String("eq"))
        return order == 0;
    if (op == QLatin1String("neq"))
        return order != 0;
    if (op == QLatin1String("lt"))
        return order < 0;
    if (op == QLatin1String("lte"))
        return order <= 0;
    if (op == QLatin1String("gt"))
        return order > 0;
    if (op == QLatin1String("gte"))
        return order >= 0;
    // An unknown operator matches nothing, so a subscription with a mistyped filter gets no
    // changes instead of all of them.
    return false;
}

} // namespace

FakeRealtimeServer::FakeRealtimeServer(QObject *parent)
    : QObject(parent)
    , m_listener(std::make_unique<QTcpServer>())
    , m_server(std::make_unique<QWebSocketServer>(QStringLiteral("fake-realtime"), QWebSocketServer::NonSecureMode))
{
    // The WebSocket server never listens itself. It gets its sockets through handleConnection()
    // below and emits this signal once the upgrade handshake is done.
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &FakeRealtimeServer::onNewConnection);
    // Frames leave at once, not held back for an acknowledgement of the last
    // one, so a pushed change is in the client's socket when the event loop
    // next turns (tests wait for the loop to go quiet, never for time).
    connect(m_listener.get(), &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_server->handleConnection(socket);
        }
    });
}

FakeRealtimeServer::~FakeRealtimeServer()
{
    // Signals are disconnected first because abort() can emit disconnected, and that handler would
    // remove entries from the list this loop is walking. The sockets are deleted directly, so no
    // further event loop turn is needed.
    for (const auto &connection : std::as_const(m_connections)) {
        QObject::disconnect(connection->socket, nullptr, this, nullptr);
        connection->socket->abort();
        delete connection->socket;
    }
}

bool FakeRealtimeServer::listen()
{
    if (m_listener->isListening())
        return true;
    // m_port is 0 before the first success, which lets the system choose a free port. The chosen
    // port is then kept, so a later listen() returns to it and addresses from baseUrl() stay
    // valid.
    if (!m_listener->listen(QHostAddress::LocalHost, m_port))
        return false;
    m_port = m_listener->serverPort();
    return true;
}

void FakeRealtimeServer::stopListening()
{
    m_listener->close();
}

QUrl FakeRealtimeServer::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    return url;
}

int FakeRealtimeServer::openConnections() const
{
    return int(m_connections.size());
}

QList<FakeRealtimeServer::Join> FakeRealtimeServer::joinsOf(const QString &channel) const
{
    // Joins are recorded before they are answered, so held and refused ones are found here too;
    // use isJoined() for the current state.
    QList<Join> found;
    for (const Join &join : m_joins) {
        if (join.channel == channel)
            found.append(join);
    }
    return found;
}

QList<FakeRealtimeServer::Frame> FakeRealtimeServer::receivedOf(const QString &event) const
{
    QList<Frame> found;
    for (const Frame &frame : m_received) {
        if (frame.event == event)
            found.append(frame);
    }
    return found;
}

QStringList FakeRealtimeServer::accessTokensOf(const QString &channel) const
{
    QStringList tokens;
    // Reads the recorded frames, so refused tokens and those sent for a channel that was not
    // joined are included. Tokens carried by a join are not; they are in Join::accessToken.
    for (const Frame &frame : m_received) {
        if (frame.event == QLatin1String("access_token") && channelOf(frame.topic) == channel)
            tokens.append(frame.payload.value(QLatin1String("access_token")).toString());
    }
    return tokens;
}

bool FakeRealtimeServer::isJoined(const QString &channel) const
{
    return std::any_of(m_connections.cbegin(), m_connections.cend(),
        [&](const auto &connection) { return connection->channels.contains(kTopicPrefix + channel); });
}

QString FakeRealtimeServer::tokenOf(const QString &channel) const
{
    // If several connections have joined the channel, the one accepted earliest supplies the
    // token.
    for (const auto &connection : m_connections) {
        const auto found = connection->channels.constFind(kTopicPrefix + channel);
        if (found != connection->channels.cend())
            return found->token;
    }
    return {};
}

void FakeRealtimeServer::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        // Ids start at 1 and are not reused, so the counter is also the number of connections ever
        // accepted.
        connection->id = ++m_nextConnection;
        connection->socket = socket;
        m_lastUrl = socket->requestUrl();
        m_lastApiKey = socket->request().rawHeader("apikey");
        m_connections.append(connection);
        // The handlers hold a plain pointer; the entry in m_connections is what keeps the object
        // alive.
        Connection *raw = connection.get();
        connect(
            socket, &QWebSocket::textMessageReceived, this, [this, raw](const QString &text) { onFrame(raw, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, raw] {
            for (qsizetype i = 0; i < m_connections.size(); ++i) {
                if (m_connections.at(i).get() == raw) {
                    // The socket is still emitting its signal here, so it may only be deleted
                    // later. This has to come before removeAt(), which can drop the last reference
                    // and free raw.
                    raw->socket->deleteLater();
                    m_connections.removeAt(i);
                    return;
                }
            }
        });
    }
}

void FakeRealtimeServer::onFrame(Connection *connection, const QString &text)
{
    // Text that is not a JSON object gives an empty object, so the frame is still recorded, with
    // empty fields.
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    const Frame frame { object.value(QLatin1String("topic")).toString(),
        object.value(QLatin1String("event")).toString(), object.value(QLatin1String("payload")).toObject(),
        refText(object.value(QLatin1String("ref"))), refText(object.value(QLatin1String("join_ref"))), connection->id };
    m_received.append(frame);

    if (frame.topic == QLatin1String("phoenix") && frame.event == QLatin1String("heartbeat")) {
        if (m_answerHeartbeats)
            reply(connection, frame, QStringLiteral("ok"), {});
    } else if (frame.event == QLatin1String("phx_join")) {
        // Joins are handled before the membership check below, since a topic being joined for the
        // first time is not in the table yet.
        handleJoin(connection, frame);
    } else if (!connection->channels.contains(frame.topic)) {
        // Leaving a topic that is not joined succeeds but is not added to m_leaves and emits no
        // left(). Any other event gets an error reply. The branches after this one can rely on the
        // topic being joined.
        reply(connection, frame,
            frame.event == QLatin1String("phx_leave") ? QStringLiteral("ok") : QStringLiteral("error"),
            frame.event == QLatin1String("phx_leave")
                ? QJsonObject {}
                : QJsonObject { { QStringLiteral("reason"), QStringLiteral("unmatched topic") } });
    } else if (frame.event == QLatin1String("phx_leave")) {
        // The join ref is copied out before its entry is removed. With a join ref of "3" and a
        // leave ref of "5", the reply carries "5" and the phx_close after it carries "3".
        const QString joinRef = connection->channels.value(frame.topic).joinRef;
        connection->channels.remove(frame.topic);
        m_leaves.append(channelOf(frame.topic));
        reply(connection, frame, QStringLiteral("ok"), {});
        send(connection, frame.topic, QStringLiteral("phx_close"), {}, joinRef);
        emit left(channelOf(frame.topic));
    } else if (frame.event == QLatin1String("access_token")) {
        const QString token = frame.payload.value(QLatin1String("access_token")).toString();
        // Without a token check every token is accepted. Acceptance sends no reply; it only
        // changes what tokenOf() returns.
        const QString refusal = m_tokenCheck ? m_tokenCheck(channelOf(frame.topic), token) : QString();
        if (refusal.isEmpty()) {
            connection->channels[frame.topic].token = token;
        } else {
            const QString joinRef = connection->channels.value(frame.topic).joinRef;
            // A refused token ends the channel: the entry goes first, then the client gets the
            // system error followed by phx_close. The socket stays open for its other channels.
            connection->channels.remove(frame.topic);
            send(connection, frame.topic, QStringLiteral("system"),
                QJsonObject { { QStringLiteral("extension"), QStringLiteral("system") },
                    { QStringLiteral("status"), QStringLiteral("error") }, { QStringLiteral("message"), refusal },
                    { QStringLiteral("channel"), channelOf(frame.topic) } });
            send(connection, frame.topic, QStringLiteral("phx_close"), {}, joinRef);
        }
    } else if (frame.event == QLatin1String("broadcast")) {
        handleBroadcast(connection, frame);
    }
    // Emitted last, so a slot sees the state after the frame was handled. Events that no branch
    // knows are still recorded and announced here.
    emit frameReceived(frame.event);
}

void FakeRealtimeServer::handleJoin(Connection *connection, const Frame &frame)
{
    const QJsonObject config = frame.payload.value(QLatin1String("config")).toObject();
    // A join without a join_ref is identified by its own ref, which later becomes the ref of
    // phx_close.
    const Join join { channelOf(frame.topic), frame.joinRef.isEmpty() ? frame.ref : frame.joinRef, config,
        frame.payload.value(QLatin1String("access_token")).toString(), connection->id };
    m_joins.append(join);
    if (!m_answerJoins) {
        m_heldJoins.append({ frame, join });
        return;
    }
    answerJoin(connection, frame, join);
}

void FakeRealtimeServer::setAnswerJoins(bool answer)
{
    m_answerJoins = answer;
    if (!answer)
        return;
    // The list is emptied before answering, so no held join is answered twice, and a join held
    // while the loop runs goes into the fresh list.
    const auto held = std::exchange(m_heldJoins, {});
    for (const auto &[frame, join] : held) {
        for (const auto &connection : std::as_const(m_connections)) {
            // Held joins name their connection by id, not by pointer. If connection 2 has dropped
            // in the meantime, no id matches and its join is discarded.
            if (connection->id == frame.connection)
                answerJoin(connection.get(), frame, join);
        }
    }
}

void FakeRealtimeServer::answerJoin(Connection *connection, const Frame &frame, const Join &join)
{
    const QJsonObject config = join.config;
    const auto previous = connection->channels.constFind(frame.topic);
    if (previous != connection->channels.cend()) {
        // Joining a topic again replaces the old channel, which is closed under its old ref. The
        // ref is copied because remove() invalidates the iterator. This happens before the join
        // check, so a refused rejoin leaves the topic not joined.
        const QString oldRef = previous->joinRef;
        connection->channels.remove(frame.topic);
        send(connection, frame.topic, QStringLiteral("phx_close"), {}, oldRef);
    }
    const QString refusal = m_joinCheck ? m_joinCheck(join) : QString();
    if (!refusal.isEmpty()) {
        reply(connection, frame, QStringLiteral("error"), QJsonObject { { QStringLiteral("reason"), refusal } });
        return;
    }
    const QJsonObject broadcast = config.value(QLatin1String("broadcast")).toObject();
    JoinedChannel state { join.joinRef, join.accessToken, broadcast.value(QLatin1String("self")).toBool(),
        broadcast.value(QLatin1String("ack")).toBool(), {} };
    QJsonArray echoed;
    const QJsonArray requested = config.value(QLatin1String("postgres_changes")).toArray();
    for (const QJsonValue &value : requested) {
        QJsonObject entry = value.toObject();
        // Ids are unique across all connections, since pushChange() addresses subscriptions by
        // them. If the first join asks for two tables they get 1000 and 1001, and the next join
        // starts at 1002.
        const Subscription subscription { m_nextSubscriptionId++, entry.value(QLatin1String("event")).toString(),
            entry.value(QLatin1String("schema")).toString(), entry.value(QLatin1String("table")).toString(),
            entry.value(QLatin1String("filter")).toString() };
        state.subscriptions.append(subscription);
        // Each requested entry is echoed in request order with its fields intact and the id added,
        // so the client can pair ids with its own subscriptions.
        entry.insert(QStringLiteral("id"), subscription.id);
        echoed.append(entry);
    }
    // Stored before the reply and the joined() signal, so a slot on joined() can push to the
    // channel at once.
    connection->channels.insert(frame.topic, state);
    reply(connection, frame, QStringLiteral("ok"), QJsonObject { { QStringLiteral("postgres_changes"), echoed } });
    if (!requested.isEmpty()) {
        send(connection, frame.topic, QStringLiteral("system"),
            QJsonObject { { QStringLiteral("extension"), QStringLiteral("postgres_changes") },
                { QStringLiteral("status"), QStringLiteral("ok") },
                { QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL") },
                { QStringLiteral("channel"), join.channel } });
    }
    emit joined(join.channel);
}

void FakeRealtimeServer::handleBroadcast(Connection *connection, const Frame &frame)
{
    for (const auto &other : std::as_const(m_connections)) {
        const auto found = other->channels.constFind(frame.topic);
        // The sender gets its own broadcast back only if it joined with "self" set; other
        // connections get it whenever they have the topic.
        if (found == other->channels.cend() || (other.get() == connection && !found->self))
            continue;
        send(other.get(), frame.topic, QStringLiteral("broadcast"), frame.payload);
    }
    // An acknowledgement needs both the "ack" option from the join and a ref to answer to.
    if (connection->channels.value(frame.topic).ack && !frame.ref.isEmpty())
        reply(connection, frame, QStringLiteral("ok"), {});
}

void FakeRealtimeServer::send(
    Connection *connection, const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref)
{
    const QJsonObject frame { { QStringLiteral("topic"), topic }, { QStringLiteral("event"), event },
        { QStringLiteral("payload"), payload },
        { QStringLiteral("ref"), ref.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ref) } };
    connection->socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void FakeRealtimeServer::reply(
    Connection *connection, const Frame &frame, const QString &status, const QJsonObject &response)
{
    send(connection, frame.topic, QStringLiteral("phx_reply"),
        QJsonObject { { QStringLiteral("status"), status }, { QStringLiteral("response"), response } }, frame.ref);
}

int FakeRealtimeServer::pushChange(const QString &table, const QString &type, const QJsonObject &record,
    const QJsonObject &oldRecord, const QString &schema)
{
    // The type is compared exactly here and for old_record below, so callers pass it in upper
    // case. Only the match against a subscription's event ignores case.
    const bool isDelete = type == QLatin1String("DELETE");
    QJsonObject data { { QStringLiteral("schema"), schema }, { QStringLiteral("table"), table },
        { QStringLiteral("type"), type },
        { QStringLiteral("commit_timestamp"), QStringLiteral("2026-01-01T00:00:00.000Z") },
        { QStringLiteral("columns"), QJsonArray {} }, { QStringLiteral("errors"), QJsonValue(QJsonValue::Null) } };
    if (!isDelete)
        data.insert(QStringLiteral("record"), record);
    if (type != QLatin1String("INSERT"))
        data.insert(QStringLiteral("old_record"), oldRecord);
    int reached = 0;
    for (const auto &connection : std::as_const(m_connections)) {
        for (auto it = connection->channels.cbegin(); it != connection->channels.cend(); ++it) {
            QJsonArray ids;
            for (const Subscription &subscription : it->subscriptions) {
                // An empty table in a subscription stands for every table of the schema, whereas
                // the schema itself must be equal.
                if (subscription.schema != schema || (!subscription.table.isEmpty() && subscription.table != table))
                    continue;
                if (subscription.event != QLatin1String("*")
                    && subscription.event.compare(type, Qt::CaseInsensitive) != 0)
                    continue;
                // For DELETE the filter sees oldRecord. If the caller leaves that empty, a
                // filtered subscription does not match, as its column is missing.
                if (filterMatches(subscription.filter, isDelete ? oldRecord : record))
                    ids.append(subscription.id);
            }
            if (ids.isEmpty())
                continue;
            send(connection.get(), it.key(), QStringLiteral("postgres_changes"),
                QJsonObject { { QStringLiteral("ids"), ids }, { QStringLiteral("data"), data } });
            // Counts channels, not subscriptions: a channel whose subscriptions 1000 and 1001 both
            // match gets one frame with both ids and adds 1.
            ++reached;
        }
    }
    return reached;
}

int FakeRealtimeServer::pushBroadcast(const QString &channel, const QString &event, const QJsonValue &payload)
{
    return pushToChannel(channel, QStringLiteral("broadcast"),
        QJsonObject { { QStringLiteral("type"), QStringLiteral("broadcast") }, { QStringLiteral("event"), event },
            { QStringLiteral("payload"), payload } });
}

int FakeRealtimeServer::pushToChannel(const QString &channel, const QString &event, const QJsonObject &payload)
{
    int reached = 0;
    for (const auto &connection : std::as_const(m_connections)) {
        if (!connection->channels.contains(kTopicPrefix + channel))
            continue;
        send(connection.get(), kTopicPrefix + channel, event, payload);
        ++reached;
    }
    return reached;
}

void FakeRealtimeServer::closeChannel(const QString &channel)
{
    for (const auto &connection : std::as_const(m_connections)) {
        const auto found = connection->channels.constFind(kTopicPrefix + channel);
        if (found == connection->channels.cend())
            continue;
        // Copied before remove() destroys the entry. A close from this side is not added to
        // m_leaves and emits no left().
        const QString joinRef = found->joinRef;
        connection->channels.remove(kTopicPrefix + channel);
        send(connection.get(), kTopicPrefix + channel, QStringLiteral("phx_close"), {}, joinRef);
    }
}

void FakeRealtimeServer::dropConnections()
{
    // Works on a copy because abort() can run the disconnected handler, which removes entries from
    // m_connections. The copied shared pointers also keep each Connection alive until the loop
    // ends.
    const auto connections = m_connections;
    for (const auto &connection : connections)
        connection->socket->abort();
}

} // namespace quenli::testing
