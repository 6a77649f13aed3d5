/*
 * Runs the Phoenix channel protocol for one WebSocket client. Incoming frames are parsed into an
 * inbox, and a single drain coroutine handles them in turn, changing the table of joined channels.
 * Outgoing messages are encoded here for this socket alone, or arrive already encoded through
 * pushEncoded(), which can leave them to the writer threads. A frame leaves by the outbox, the TCP
 * socket's buffer or QWebSocket, and the choice between them keeps frames in order. Token expiry
 * is checked on pushes, on client messages and by a timer. A co_await may outlast this object or a
 * channel, so coroutines test a QPointer, and often holds(), before going on.
 */
#include "gateway/realtime/realtime_socket.h"

#include "core/logging.h"
#include "gateway/realtime/channel_access.h"
#include "gateway/realtime/lingering_close.h"
#include "gateway/realtime/realtime_hub.h"
#include "gateway/realtime/table_catalog.h"

#include <QJsonArray>
#include <QPointer>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>

namespace quenli::gateway::realtime {

namespace {

constexpr qsizetype kMaxInbox = 1000; // frames waiting to be handled
// Longest single wait of the expiry timer, one hour; a later expiry is reached in several rounds.
// The cap also keeps the wait within the int the timer takes.
constexpr qint64 kMaxExpiryWaitMs = 3'600'000;
constexpr QLatin1String kTopicPrefix("realtime:");

// Booleans of a join's config, read leniently.
bool flag(const QJsonValue &value)
{
    // Real booleans and the string "true" in any letter case count. Everything else is false, a
    // missing value and the number 1 included.
    if (value.isBool())
        return value.toBool();
    if (value.isString())
        return value.toString().compare(u"true", Qt::CaseInsensitive) == 0;
    return false;
}

QJsonObject systemPayload(
    const QString &extension, const QString &status, const QString &message, const QString &channel)
{
    return { { QStringLiteral("extension"), extension }, { QStringLiteral("status"), status },
        { QStringLiteral("message"), message }, { QStringLiteral("channel"), channel } };
}

// The filter is passed as the client's text: `binding.filter` holds the parsed form, and is not
// set when the table was not found.
QString describeBinding(const ChangeBinding &binding, const QString &filter)
{
    return QStringLiteral("schema: %1, table: %2, filters: [%3]").arg(binding.schema, binding.table, filter);
}

} // namespace

RealtimeSocket::RealtimeSocket(
    QWebSocket *socket, QTcpSocket *wire, Framing framing, TokenCheck connection, RealtimeContext &context)
    : m_socket(socket)
    , m_wire(wire)
    , m_framing(framing)
    , m_connection(std::move(connection))
    , m_context(context)
{
    // The WebSocket is deleted with this object. The wire is only watched through a QPointer, as
    // it can go away first.
    m_socket->setParent(this);
    if (m_wire && m_wire->socketDescriptor() >= 0) {
        // An outbox that did not open is reset to null, so the rest of the code has one test for
        // it, and frames then take the other two routes.
        m_outbox = std::make_shared<WireOutbox>(int(m_wire->socketDescriptor()), [this] { takeBackOutbox(); });
        if (!m_outbox->isOpen())
            m_outbox.reset();
        // Anything the connection writes itself (a pong, a close) while a
        // writer holds the outbox may land inside a frame the kernel cut.
        connect(m_wire, &QTcpSocket::bytesWritten, this, [this] { m_wireWroteSinceHandOver = true; });
    }
    // A message may be split over several frames, so the frame limit alone would not bound its
    // whole size.
    m_socket->setMaxAllowedIncomingMessageSize(quint64(m_context.limits.maxMessageBytes));
    m_socket->setMaxAllowedIncomingFrameSize(quint64(m_context.limits.maxMessageBytes));
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeSocket::onText);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &RealtimeSocket::onBinary);
    // A pong counts as activity just as a text or binary frame does, so a quiet client that
    // answers pings is not dropped as idle.
    connect(m_socket, &QWebSocket::pong, this, [this] { m_idle.start(); });
    // The signal comes from a child of this object, so deletion has to wait until the handler has
    // returned.
    connect(m_socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
    // The close frame goes out just before the socket closes: lingering keeps
    // a peer still sending (a frame over the limit) from having it reset away.
    connect(m_socket, &QWebSocket::aboutToClose, this, [this] {
        takeBackOutbox();
        if (m_wire && m_wire->state() == QAbstractSocket::ConnectedState)
            LingeringClose::start(m_wire->socketDescriptor());
    });
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_context.limits.idleTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, [this] { drop(QStringLiteral("idle")); });
    m_idle.start();
    m_expiry.setSingleShot(true);
    // The timer may have fired only because of the one-hour cap. endExpired() then finds nothing
    // to end, and scheduleExpiry() starts the next round.
    connect(&m_expiry, &QTimer::timeout, this, [this] {
        endExpired();
        scheduleExpiry();
    });
    m_context.hub.add(this);
}

RealtimeSocket::~RealtimeSocket()
{
    // A writer may still hold the outbox: it sends nothing more.
    if (m_outbox)
        m_outbox->close();
    // Deliveries prepared before may still name its channels.
    for (const ChannelPtr &channel : std::as_const(m_channels))
        channel->joined = false;
    m_context.hub.remove(this);
}

bool RealtimeSocket::holds(const ChannelPtr &channel) const
{
    // A channel is in one socket's channels at most, and flagged while it is.
    return !m_dropped && channel->joined;
}

// When this channel has expired, the others that have expired are ended along with it, not just
// the one asked about.
bool RealtimeSocket::mayPush(const ChannelPtr &channel)
{
    if (!holds(channel))
        return false;
    if (expired(channel)) {
        endExpired();
        return false;
    }
    return true;
}

bool RealtimeSocket::pushEncoded(
    const ChannelPtr &channel, const EncodedFrame &frame, qint64 now, std::vector<WireWriters::Box> &handOver)
{
    if (!holds(channel))
        return false;
    // One comparison per push instead of a look at every channel. The bound may be early, and it
    // covers the whole socket, so holds() is asked again: with channels expiring at 100 and 200, a
    // push on the second at 150 ends the first and still goes out.
    if (now >= m_soonestExpiry) {
        endExpired();
        if (!holds(channel))
            return false;
    }
    // sendFrame() finds another route when the frame has no wire form, or when the connection
    // still has bytes of its own to write.
    if (frame.wire.isEmpty() || !throughOutbox()) {
        sendFrame(frame);
        return true;
    }
    qint64 queued = 0;
    // The outbox is handed over once rather than once per frame: while writers hold it, further
    // frames just queue behind the earlier ones.
    if (m_outbox->queue(frame.wire, &queued)) {
        m_wireWroteSinceHandOver = false;
        handOver.push_back(m_outbox);
    }
    // The connection's own buffer is empty: all that waits is in the outbox.
    if (queued > m_context.limits.maxQueuedBytes)
        drop(QStringLiteral("not reading its messages"));
    return true;
}

bool RealtimeSocket::throughOutbox() const
{
    // The outbox writes to the descriptor directly, past the buffer of QTcpSocket. A newer frame
    // would overtake whatever bytes were still in that buffer.
    return m_outbox && m_wire && m_wire->state() == QAbstractSocket::ConnectedState
        && m_socket->state() == QAbstractSocket::ConnectedState && m_wire->bytesToWrite() == 0;
}

void RealtimeSocket::takeBackOutbox()
{
    if (!m_outbox)
        return;
    qsizetype sentOfFirst = 0;
    // `sentOfFirst` tells how much of the first frame the kernel has already accepted. The peer
    // must receive the rest of that frame before any other byte.
    std::deque<QByteArray> frames = m_outbox->take(&sentOfFirst);
    if (frames.empty() || m_dropped || !m_wire || m_wire->state() != QAbstractSocket::ConnectedState)
        return;
    if (sentOfFirst > 0 && (m_wire->bytesToWrite() > 0 || m_wireWroteSinceHandOver)) {
        // The socket wrote, or is about to write, a frame of its own (a pong,
        // a close) into the middle of one of ours: the stream cannot be mended.
        drop(QStringLiteral("its stream was broken by an unfinished frame"));
        return;
    }
    // Resumes at the exact byte where the kernel stopped: of a 100-byte frame with 40 sent, the 60
    // bytes from offset 40 are written. The later frames follow whole.
    m_wire->write(frames.front().constData() + sentOfFirst, frames.front().size() - sentOfFirst);
    frames.pop_front();
    for (const QByteArray &frame : frames)
        m_wire->write(frame);
    if (overQueued())
        drop(QStringLiteral("not reading its messages"));
}

bool RealtimeSocket::overQueued() const
{
    // Bytes can wait in two places. Counting both means that moving frames from the outbox to the
    // connection does not hide them from the limit.
    const qint64 queued = m_socket->bytesToWrite() + (m_outbox ? m_outbox->queuedBytes() : 0);
    return queued > m_context.limits.maxQueuedBytes;
}

// The join reference sent along lets the client tell a push of this join from one of an earlier
// join of the same topic. A true result means the message was passed to send(), not that it
// arrived.
bool RealtimeSocket::push(const ChannelPtr &channel, const QString &event, const QJsonObject &payload)
{
    if (!mayPush(channel))
        return false;
    PhoenixMessage message;
    message.joinRef = channel->joinRef;
    message.topic = channel->topic;
    message.event = event;
    message.payload = payload;
    send(message);
    return true;
}

void RealtimeSocket::onText(const QString &text)
{
    // Restarted before parsing, so even a frame that turns out unreadable proves the client alive.
    // Such a frame gets no reply and the connection stays open.
    m_idle.start();
    QString error;
    std::optional<PhoenixMessage> message = PhoenixMessage::parse(text.toUtf8(), m_framing, &error);
    if (!message) {
        qCDebug(core::lcGatewayRealtime).noquote() << "ignored a frame:" << error;
        return;
    }
    enqueue(std::move(*message));
}

void RealtimeSocket::onBinary(const QByteArray &frame)
{
    m_idle.start();
    QString error;
    std::optional<PhoenixMessage> message;
    // In the other framing `message` stays empty, so the frame takes the same path as one that
    // fails to parse.
    if (m_framing == Framing::V2)
        message = PhoenixMessage::parseBinary(frame, &error);
    else
        error = QStringLiteral("version 1 sockets send text frames only");
    if (!message) {
        qCDebug(core::lcGatewayRealtime).noquote() << "ignored a binary frame:" << error;
        return;
    }
    enqueue(std::move(*message));
}

void RealtimeSocket::enqueue(PhoenixMessage message)
{
    // With 1000 frames waiting the next one drops the connection. The frame being handled has
    // already left the inbox and does not count.
    if (m_inbox.size() >= kMaxInbox) {
        drop(QStringLiteral("sending faster than it is served"));
        return;
    }
    m_inbox.enqueue(std::move(message));
    // Only one drain may run. A second one could overtake the first while it is suspended, and
    // frames would be handled out of order.
    if (!m_draining)
        core::detach(m_context.zone, drain());
}

QCoro::Task<> RealtimeSocket::drain()
{
    QPointer<RealtimeSocket> self(this);
    m_draining = true;
    // `self` is tested first, because the members read after it are gone once the object is
    // deleted.
    while (self && !m_dropped && !m_inbox.isEmpty()) {
        PhoenixMessage message = m_inbox.dequeue();
        // Each frame is finished before the next is taken, so a broadcast sent right behind a join
        // finds the channel joined, even if the join had to wait for the catalog.
        co_await handle(std::move(message));
    }
    if (self)
        m_draining = false;
}

QCoro::Task<> RealtimeSocket::handle(PhoenixMessage message)
{
    // This topic belongs to the connection itself and is never looked up among the joined
    // channels.
    if (message.topic == u"phoenix") {
        if (message.event == u"heartbeat")
            heartbeat(message);
        else
            replyError(message, QStringLiteral("unmatched topic"));
        co_return;
    }
    // Handled before the lookup below, since the topic of a first join is not in `m_channels` yet.
    if (message.event == u"phx_join") {
        co_await join(std::move(message));
        co_return;
    }
    const ChannelPtr channel = m_channels.value(message.topic);
    if (!channel) {
        // Leaving a topic that is not joined succeeds: the client may ask just after the server
        // closed the channel, and the result it wants already holds.
        if (message.event == u"phx_leave")
            send(PhoenixMessage::reply(message, QStringLiteral("ok"), {}));
        else
            replyError(message, QStringLiteral("unmatched topic"));
        co_return;
    }
    // A message of an earlier join of this topic is stale.
    if (message.joinRef.isString() && message.joinRef.toString() != channel->joinRef)
        co_return;
    // Comes before the events are told apart, so even a phx_leave on an expired channel gets the
    // expiry notice and phx_close instead of its own reply.
    if (expired(channel)) {
        endExpired();
        co_return;
    }
    if (message.event == u"phx_leave")
        leave(channel, message);
    else if (message.event == u"broadcast")
        co_await broadcast(channel, std::move(message));
    else if (message.event == u"access_token")
        co_await updateToken(channel, std::move(message));
    else if (message.event == u"presence")
        replyError(message, QStringLiteral("Presence is not available on this server"));
    else
        replyError(message, QStringLiteral("unknown event"));
}

void RealtimeSocket::heartbeat(const PhoenixMessage &message)
{
    send(PhoenixMessage::reply(message, QStringLiteral("ok"), {}));
    // A client's regular heartbeat also serves to end expired channels; its reply goes out ahead
    // of their notices.
    endExpired();
}

// Builds the channel aside and adds it to `m_channels` only after every check has passed, so a
// refused join leaves nothing half joined. An earlier join of the topic is closed near the start,
// so a refused rejoin leaves the topic unjoined.
QCoro::Task<> RealtimeSocket::join(PhoenixMessage message)
{
    QPointer<RealtimeSocket> self(this);
    if (!message.topic.startsWith(kTopicPrefix)) {
        replyError(message, QStringLiteral("unmatched topic"));
        co_return;
    }
    auto channel = std::make_shared<Channel>();
    channel->topic = message.topic;
    // For "realtime:room1" the name is "room1". Access checks and system messages use the name;
    // the channel table and hub broadcasts use the full topic.
    channel->name = message.topic.mid(kTopicPrefix.size());
    if (channel->name.isEmpty()) {
        replyError(message, QStringLiteral("TopicNameRequired: You must provide a topic name"));
        co_return;
    }
    // Joining a joined topic again replaces the earlier join.
    if (const ChannelPtr earlier = m_channels.value(message.topic))
        closeChannel(earlier);
    // Counted after the earlier join is closed, so a client at its limit can still rejoin one of
    // its topics.
    if (m_channels.size() >= m_context.limits.maxChannels) {
        replyError(message, QStringLiteral("ChannelRateLimitReached: Too many channels"));
        co_return;
    }
    // A client that sends no join reference has the join's own `ref` used in its place on later
    // pushes.
    channel->joinRef = message.joinRef.isString() ? message.joinRef.toString() : message.ref.toString();

    QJsonValue tokenValue = message.payload.value(u"access_token");
    if (!tokenValue.isString())
        tokenValue = message.payload.value(u"user_token");
    const QString token = tokenValue.toString();
    // Without a usable token of its own, the join falls back on the one the socket connected with.
    // That one is checked again, so a join is refused if it no longer passes.
    const TokenCheck check = !token.isEmpty() && !token.startsWith(u"sb_")
        ? checkToken(m_context.gateway.auth, token.toUtf8())
        : checkToken(m_context.gateway.auth, m_connection.caller.token);
    if (!check.ok) {
        replyError(message, QStringLiteral("InvalidJWTToken: ") + check.message);
        co_return;
    }
    channel->follow(check.caller);
    channel->expiresAt = check.expiresAt;
    // Lowered before the join is sure to succeed. If it fails the bound is merely too early, which
    // costs one needless pass in endExpired() at most.
    m_soonestExpiry = std::min(m_soonestExpiry, channel->expiresAt);

    // A missing or mistyped config reads as an empty object: all flags are then false and there
    // are no bindings.
    const QJsonObject config = message.payload.value(u"config").toObject();
    const QJsonObject broadcastConfig = config.value(u"broadcast").toObject();
    channel->broadcastSelf = flag(broadcastConfig.value(u"self"));
    channel->broadcastAck = flag(broadcastConfig.value(u"ack"));
    channel->isPrivate = flag(config.value(u"private"));

    const QJsonArray requested = config.value(u"postgres_changes").toArray();
    if (requested.size() > m_context.limits.maxBindings) {
        replyError(message, QStringLiteral("InvalidPostgresChanges: Too many postgres_changes entries"));
        co_return;
    }
    QJsonArray granted;
    QStringList unavailable;
    // An entry that is malformed refuses the whole join. A table or schema the catalog does not
    // have is only noted in `unavailable`: the join succeeds and a system error follows.
    for (const QJsonValue &entry : requested) {
        const QJsonObject params = entry.toObject();
        ChangeBinding binding;
        const QString event = params.value(u"event").toString(QStringLiteral("*"));
        binding.event = event.toUpper();
        binding.schema = params.value(u"schema").toString();
        if (binding.schema.isEmpty())
            binding.schema = QStringLiteral("public");
        // "*" and a missing table both become the empty name, which stands for all tables of the
        // schema.
        binding.table = params.value(u"table").toString();
        if (binding.table == u"*")
            binding.table.clear();
        const QString filterText = params.value(u"filter").toString();
        if (!entry.isObject()
            || (binding.event != u"*" && binding.event != u"INSERT" && binding.event != u"UPDATE"
                && binding.event != u"DELETE")) {
            replyError(
                message, QStringLiteral("InvalidPostgresChanges: event must be one of *, INSERT, UPDATE, DELETE"));
            co_return;
        }
        bool published = false;
        if (binding.table.isEmpty()) {
            // A filter is parsed against one particular table, so it cannot go with a binding on a
            // whole schema.
            if (!filterText.trimmed().isEmpty()) {
                replyError(message, QStringLiteral("Error parsing `filter` params: a filter needs a table"));
                co_return;
            }
            const QList<TablePtr> tables = co_await m_context.catalog.tablesOf(binding.schema);
            // The object may have been deleted during the wait. The same test follows each
            // co_await here before a member is used.
            if (!self)
                co_return;
            published = !tables.isEmpty();
        } else {
            const TablePtr table = co_await m_context.catalog.table(binding.schema, binding.table);
            if (!self)
                co_return;
            published = table != nullptr;
            if (table) {
                QString error;
                std::optional<ChangeFilter> filter = ChangeFilter::parse(filterText, *table, &error);
                if (!filter) {
                    replyError(message, QStringLiteral("Error parsing `filter` params: ") + error);
                    co_return;
                }
                binding.filter = std::move(*filter);
            }
        }
        if (!published)
            unavailable.append(describeBinding(binding, filterText));
        // The id keeps the client's spelling of event and table, while the signature uses the
        // normalised one: "insert" on "*" gives an id from "insert" and "*", but a signature from
        // "INSERT" and an empty table. The separator keeps neighbouring fields from running
        // together.
        binding.id = ChangeBinding::idFor(event, binding.schema, params.value(u"table").toString(), filterText);
        binding.signature
            = (binding.event + u'\x1f' + binding.schema + u'\x1f' + binding.table + u'\x1f' + filterText).toUtf8();
        // The global seed is the same throughout one process but can differ in the next, so the
        // hash is for comparing in memory, not for storing.
        binding.signatureHash = qHash(binding.signature, QHashSeed::globalSeed());
        // Each entry goes back as it was sent, in the order requested, with its id added.
        QJsonObject echoed = params;
        echoed.insert(QStringLiteral("id"), binding.id);
        granted.append(echoed);
        channel->bindings.append(std::move(binding));
    }

    if (channel->isPrivate) {
        // Asked for private channels only; a public one is joined without a read check.
        const bool allowed = co_await m_context.access.mayRead(channel->caller, channel->name);
        if (!self)
            co_return;
        if (!allowed) {
            replyError(message,
                QStringLiteral("Unauthorized: You do not have permissions to read from this Channel topic: ")
                    + channel->name);
            co_return;
        }
    }
    // A drop during one of the waits has already cleared the channels, while the object lives on
    // until the event loop deletes it. Going on would register a channel with the hub for a dead
    // connection.
    if (m_dropped)
        co_return;
    // A join of the same topic that ended while this one waited is replaced.
    if (const ChannelPtr earlier = m_channels.value(channel->topic)) {
        earlier->joined = false;
        m_context.hub.unlisten(earlier.get());
    }
    m_channels.insert(channel->topic, channel);
    channel->joined = true;
    // A channel without bindings wants no database changes, so the hub need not consider it for
    // them.
    if (!channel->bindings.isEmpty())
        m_context.hub.listen(this, channel);
    // The reply goes before the system message, so the client knows its join succeeded before it
    // hears how the subscription went.
    send(PhoenixMessage::reply(message, QStringLiteral("ok"), { { QStringLiteral("postgres_changes"), granted } }));
    if (!requested.isEmpty()) {
        if (unavailable.isEmpty())
            push(channel, QStringLiteral("system"),
                systemPayload(QStringLiteral("postgres_changes"), QStringLiteral("ok"),
                    QStringLiteral("Subscribed to PostgreSQL"), channel->name));
        else
            push(channel, QStringLiteral("system"),
                systemPayload(QStringLiteral("postgres_changes"), QStringLiteral("error"),
                    QStringLiteral("Unable to subscribe to changes with given parameters. Please check Realtime is "
                                   "enabled for the given connect parameters: [")
                        + unavailable.join(QStringLiteral("; ")) + u']',
                    channel->name));
    }
    scheduleExpiry();
}

QCoro::Task<> RealtimeSocket::broadcast(ChannelPtr channel, PhoenixMessage message)
{
    QPointer<RealtimeSocket> self(this);
    // The answer is kept on the channel, a refusal too, so only the first broadcast under a token
    // has to wait for the access check. updateToken() clears it.
    if (!channel->mayWrite) {
        const bool allowed = co_await m_context.access.mayWrite(channel->caller, channel->name, channel->isPrivate);
        if (!self || !holds(channel))
            co_return;
        channel->mayWrite = allowed;
    }
    if (!*channel->mayWrite) {
        replyError(message,
            QStringLiteral("Unauthorized: You do not have permissions to write to this Channel topic: ")
                + channel->name);
        co_return;
    }
    const QJsonObject sent { { QStringLiteral("type"), QStringLiteral("broadcast") },
        { QStringLiteral("event"), message.payload.value(u"event").toString() },
        { QStringLiteral("payload"), message.payload.value(u"payload") } };
    // The last argument is the sender's own channel when it did not ask for its own broadcasts,
    // and null when it did.
    m_context.hub.broadcast(channel->topic, channel->isPrivate, sent, channel->broadcastSelf ? nullptr : channel.get());
    // The acknowledgement says that the hub was given the message, not that another client
    // received it.
    if (channel->broadcastAck && self)
        send(PhoenixMessage::reply(message, QStringLiteral("ok"), {}));
}

QCoro::Task<> RealtimeSocket::updateToken(ChannelPtr channel, PhoenixMessage message)
{
    QPointer<RealtimeSocket> self(this);
    const QJsonValue tokenValue = message.payload.value(u"access_token");
    const QString token = tokenValue.toString();
    // A missing, unusable or unchanged token is ignored without a reply, and the channel goes on
    // under the one it has. Only a new token that fails its check ends the channel.
    if (!tokenValue.isString() || token.isEmpty() || token.startsWith(u"sb_")
        || token.toUtf8() == channel->caller.token)
        co_return;
    const TokenCheck check = checkToken(m_context.gateway.auth, token.toUtf8());
    if (!check.ok) {
        end(channel, check.message);
        co_return;
    }
    if (channel->isPrivate) {
        // The new caller is checked before the channel follows it, so until the answer comes the
        // channel keeps its old caller and expiry.
        const bool allowed = co_await m_context.access.mayRead(check.caller, channel->name);
        if (!self || !holds(channel))
            co_return;
        if (!allowed) {
            end(channel,
                QStringLiteral("You no longer have permission to read from this Channel topic: ") + channel->name);
            co_return;
        }
    }
    channel->follow(check.caller);
    channel->expiresAt = check.expiresAt;
    m_soonestExpiry = std::min(m_soonestExpiry, channel->expiresAt);
    // The stored answer was for the old caller, so the next broadcast must ask again.
    channel->mayWrite.reset();
    scheduleExpiry();
}

void RealtimeSocket::leave(const ChannelPtr &channel, const PhoenixMessage &message)
{
    send(PhoenixMessage::reply(message, QStringLiteral("ok"), {}));
    closeChannel(channel);
}

void RealtimeSocket::end(const ChannelPtr &channel, const QString &reason)
{
    // If the token has expired, this push closes the channel itself, and the close below then
    // finds nothing to do.
    push(channel, QStringLiteral("system"),
        systemPayload(QStringLiteral("system"), QStringLiteral("error"), reason, channel->name));
    closeChannel(channel);
}

void RealtimeSocket::failChannel(const ChannelPtr &channel, const QString &reason)
{
    push(channel, QStringLiteral("system"),
        systemPayload(QStringLiteral("system"), QStringLiteral("error"), reason, channel->name));
    dropChannel(channel, QStringLiteral("phx_error"));
}

void RealtimeSocket::revoke(const ChannelPtr &channel)
{
    end(channel, QStringLiteral("You no longer have permission to read from this Channel topic: ") + channel->name);
}

void RealtimeSocket::closeChannel(const ChannelPtr &channel)
{
    dropChannel(channel, QStringLiteral("phx_close"));
}

void RealtimeSocket::dropChannel(const ChannelPtr &channel, const QString &event)
{
    // Compares the channel and not just its topic: a late call for a replaced join must not remove
    // the newer channel of the same name.
    if (m_channels.value(channel->topic) != channel)
        return;
    PhoenixMessage notice;
    notice.joinRef = channel->joinRef;
    notice.ref = channel->joinRef;
    notice.topic = channel->topic;
    notice.event = event;
    // The channel is forgotten before the notice goes out, because sending can drop the
    // connection, and drop() then goes through the same table.
    m_channels.remove(channel->topic);
    channel->joined = false;
    m_context.hub.unlisten(channel.get());
    send(notice);
}

bool RealtimeSocket::expired(const ChannelPtr &channel) const
{
    // Compared in whole seconds, with the expiry second itself already too late: for an expiry of
    // 100, a token still holds at 99.9 and has expired at 100.0.
    return m_context.gateway.clock.now().microseconds() / 1'000'000 >= channel->expiresAt;
}

void RealtimeSocket::endExpired()
{
    const qint64 now = m_context.gateway.clock.now().microseconds() / 1'000'000;
    // Asked before every change a socket gets: the channels are gone through
    // only once one may have expired.
    if (now < m_soonestExpiry)
        return;
    // A copy, since closeChannel() removes entries from `m_channels` during the loop.
    const QList<ChannelPtr> channels = m_channels.values();
    for (const ChannelPtr &channel : channels) {
        if (now < channel->expiresAt)
            continue;
        // Sent before the close, so not through push(), which would end it again.
        PhoenixMessage notice;
        notice.joinRef = channel->joinRef;
        notice.topic = channel->topic;
        notice.event = QStringLiteral("system");
        notice.payload = systemPayload(QStringLiteral("system"), QStringLiteral("error"),
            QStringLiteral("Token has expired %1 seconds ago").arg(now - channel->expiresAt), channel->name);
        send(notice);
        closeChannel(channel);
    }
    m_soonestExpiry = soonestExpiry();
}

qint64 RealtimeSocket::soonestExpiry() const
{
    // Without channels the largest value remains, so the quick checks against `m_soonestExpiry`
    // find nothing due.
    qint64 soonest = std::numeric_limits<qint64>::max();
    for (const ChannelPtr &channel : std::as_const(m_channels))
        soonest = std::min(soonest, channel->expiresAt);
    return soonest;
}

void RealtimeSocket::scheduleExpiry()
{
    if (m_channels.isEmpty()) {
        m_expiry.stop();
        return;
    }
    const qint64 soonest = soonestExpiry();
    m_soonestExpiry = soonest;
    const qint64 nowMs = m_context.gateway.clock.now().microseconds() / 1000;
    // An expiry already past gives 0, so the timer fires on the next turn of the loop. One two
    // hours away is 7,200,000 ms and is cut to 3,600,000: the first round ends nothing, and a
    // second covers the rest.
    const qint64 waitMs = std::clamp(soonest * 1000 - nowMs, qint64(0), kMaxExpiryWaitMs);
    m_expiry.start(int(waitMs));
}

void RealtimeSocket::send(const PhoenixMessage &message)
{
    sendFrame(EncodedFrame::of(message.encode(m_framing)));
}

void RealtimeSocket::sendFrame(const EncodedFrame &frame)
{
    if (m_dropped)
        return;
    if (!frame.wire.isEmpty() && throughOutbox()) {
        // A lone frame is sent here and now, unless the writers still hold
        // frames for this connection: it then goes out after them.
        if (m_outbox->queue(frame.wire)) {
            m_wireWroteSinceHandOver = false;
            // What the kernel refused moves to the connection's buffer, which Qt writes out once
            // the socket can take more. Until that is empty, throughOutbox() keeps newer frames
            // behind it.
            if (m_outbox->send() == WireOutbox::Sent::Refused)
                takeBackOutbox();
        }
    } else if (!frame.wire.isEmpty() && m_wire && m_wire->state() == QAbstractSocket::ConnectedState
        && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_wire->write(frame.wire); // behind what the connection still holds
    } else {
        takeBackOutbox(); // the fragments go after every frame before them
        m_socket->sendTextMessage(QString::fromUtf8(frame.text));
        // Written now rather than on the next turn of the loop: a change sent
        // to hundreds of sockets reaches the first ones without waiting for
        // the last.
        m_socket->flush();
    }
    // Checked after each of the three routes, as any of them can leave bytes waiting for a client
    // that does not read.
    if (overQueued())
        drop(QStringLiteral("not reading its messages"));
}

void RealtimeSocket::replyError(const PhoenixMessage &request, const QString &reason)
{
    send(PhoenixMessage::reply(request, QStringLiteral("error"), { { QStringLiteral("reason"), reason } }));
}

void RealtimeSocket::drop(const QString &why)
{
    if (m_dropped)
        return;
    // Set before anything else, so calls that come back here return at once and sendFrame() writes
    // nothing more. The emptied inbox also ends the drain loop.
    m_dropped = true;
    qCInfo(core::lcGatewayRealtime).noquote() << "dropped a client:" << why;
    m_inbox.clear();
    for (const ChannelPtr &channel : std::as_const(m_channels)) {
        channel->joined = false;
        m_context.hub.unlisten(channel.get());
    }
    m_channels.clear();
    if (m_outbox)
        m_outbox->close();
    // Closes at once, without waiting for unsent data. The outbox is closed first, because the
    // system may give the freed descriptor number to another connection and a writer must not use
    // it then.
    m_socket->abort();
    // Callers further up the stack are still running in this object, so it is deleted only from
    // the event loop.
    deleteLater();
}

} // namespace quenli::gateway::realtime
