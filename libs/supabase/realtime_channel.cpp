/*
 * Runs one channel over the socket shared through RealtimeClient: it joins, hands out changes and
 * broadcasts, leaves, and rejoins after failures. subscribe() moves it from Idle to Waiting,
 * join() to Joining, and an accepted reply to Joined; a loss leads back to Waiting. m_joinRef
 * names the latest join, so replies and closings that belong to an earlier one can be ignored.
 * User callbacks may unsubscribe or remove the channel, so the state is set before they are called
 * and checked again where work goes on after them.
 */
#include "supabase/realtime_channel.h"

#include "core/errors.h"
#include "core/logging.h"
#include "supabase/realtime_client.h"

#include <QCoroSignal>

#include <QJsonArray>
#include <QPointer>
#include <QSet>

namespace quenli::supabase {

using detail::PhoenixMessage;
using detail::PushResult;

RealtimeChannel::RealtimeChannel(RealtimeClient &client, QString name, ChannelOptions options)
    : QObject(&client)
    , m_client(client)
    , m_name(std::move(name))
    , m_options(options)
{
    m_rejoinTimer.setSingleShot(true);
    // Fires when a rejoin is due. Without a connection it only asks for one, and onSocketOpen()
    // does the join later.
    connect(&m_rejoinTimer, &QTimer::timeout, this, [this] {
        if (m_state != State::Waiting)
            return;
        if (m_client.isConnected())
            join();
        else
            m_client.ensureConnected();
    });
}

RealtimeChannel::~RealtimeChannel() = default;

QString RealtimeChannel::topic() const
{
    return QStringLiteral("realtime:") + m_name;
}

RealtimeChannel &RealtimeChannel::onPostgresChanges(
    ChangeEvent event, QString table, std::optional<ChangeFilter> filter, ChangeCallback callback, QString schema)
{
    if (m_removed)
        return *this;
    // Table subscriptions are listed in the join message and matched to the server's ids by
    // position, so one added later would be unknown to the server and upset the matching.
    if (m_state != State::Idle) {
        qCWarning(core::lcSupabaseRealtime).noquote()
            << QStringLiteral("Ignoring a table subscription added after subscribing to ") + m_name;
        return *this;
    }
    m_changes.append(ChangeBinding {
        event, std::move(schema), std::move(table), std::move(filter), std::move(callback), std::nullopt });
    return *this;
}

RealtimeChannel &RealtimeChannel::onBroadcast(QString event, BroadcastCallback callback)
{
    // Allowed in any state, unlike table subscriptions, because broadcasts are matched by name on
    // this side and are not listed in the join.
    if (!m_removed)
        m_broadcasts.append(BroadcastBinding { std::move(event), std::move(callback) });
    return *this;
}

void RealtimeChannel::subscribe(StatusCallback onStatus)
{
    // While a leave is on its way the server takes the new join after it.
    if (m_removed || (m_state != State::Idle && m_state != State::Leaving))
        return;
    // From Leaving, this replaces the old callback, and the reply to the leave no longer finds the
    // state Leaving, so it reports nothing.
    m_onStatus = std::move(onStatus);
    m_state = State::Waiting;
    m_rejoinAttempts = 0;
    // Makes the next Subscribed event a first one, not a rejoin, even if the channel was joined
    // before an earlier unsubscribe().
    m_everSubscribed = false;
    // If the socket is not open, the channel stays in Waiting until onSocketOpen() joins it.
    if (m_client.isConnected())
        join();
    else
        m_client.ensureConnected();
}

void RealtimeChannel::unsubscribe()
{
    if (m_removed)
        return;
    // Stopped before the state is looked at, so that no planned rejoin can fire after the caller
    // has asked to leave.
    m_rejoinTimer.stop();
    switch (m_state) {
    case State::Idle:
    case State::Leaving:
        return;
    // No join is in force at this point, so there is nothing to tell the server and the channel
    // closes locally.
    case State::Waiting:
        closeLater();
        return;
    case State::Joining:
    case State::Joined:
        break;
    }
    // A leave names the topic, which another channel is using too, so this one closes without
    // sending it.
    if (m_client.topicShared(this)) {
        closeLater();
        return;
    }
    m_state = State::Leaving;
    QPointer<RealtimeChannel> self(this);
    // Kept by value to recognise the join being left. If the caller subscribes and leaves again
    // before the reply, the state is Leaving once more but the ref differs, and the old reply is
    // ignored.
    const QString joinRef = m_joinRef;
    m_client.sendExpectingReply(
        PhoenixMessage { topic(), QStringLiteral("phx_leave"), {}, {}, joinRef }, [self, joinRef](const PushResult &) {
            // A refused or unanswered leave also ends the channel on our side.
            if (!self || self->m_state != State::Leaving || self->m_joinRef != joinRef)
                return;
            self->m_state = State::Idle;
            self->report(ChannelStatusEvent { ChannelStatus::Closed, {}, false });
        });
}

void RealtimeChannel::closeLater()
{
    // The state changes at once but the report waits for the event loop, so the callback does not
    // run inside unsubscribe(). If subscribe() is called in between, the state is no longer Idle
    // and no Closed is reported.
    m_state = State::Idle;
    QTimer::singleShot(0, this, [this] {
        if (m_state == State::Idle)
            report(ChannelStatusEvent { ChannelStatus::Closed, {}, false });
    });
}

QJsonObject RealtimeChannel::joinPayload() const
{
    QJsonArray changes;
    // Keeps the order of m_changes, on which bindServerIds() relies when it pairs the server's
    // reply with the bindings.
    for (const ChangeBinding &binding : m_changes) {
        QJsonObject entry { { QStringLiteral("event"), changeEventName(binding.event) },
            { QStringLiteral("schema"), binding.schema } };
        // An empty table name is left out, so the subscription is limited by schema only.
        if (!binding.table.isEmpty())
            entry.insert(QStringLiteral("table"), binding.table);
        if (binding.filter)
            entry.insert(QStringLiteral("filter"), binding.filter->toWire());
        changes.append(entry);
    }
    const QJsonObject config {
        { QStringLiteral("broadcast"),
            QJsonObject { { QStringLiteral("ack"), m_options.broadcastAck },
                { QStringLiteral("self"), m_options.broadcastSelf } } },
        { QStringLiteral("presence"),
            QJsonObject { { QStringLiteral("key"), QString() }, { QStringLiteral("enabled"), false } } },
        { QStringLiteral("postgres_changes"), changes },
        { QStringLiteral("private"), m_options.isPrivate },
    };
    QJsonObject payload { { QStringLiteral("config"), config } };
    if (!m_client.accessToken().isEmpty())
        payload.insert(QStringLiteral("access_token"), m_client.accessToken());
    return payload;
}

void RealtimeChannel::join()
{
    // A join may start from the socket or a new token while a retry is still planned; that retry
    // must not follow it.
    m_rejoinTimer.stop();
    m_joinRef = m_client.nextRef();
    // Remembers which token this join carries, so that onJoinResult() can see whether it changed
    // meanwhile.
    m_joinToken = m_client.accessToken();
    m_state = State::Joining;
    // The ids belong to the previous join. The server hands out new ones in its reply, and until
    // then no binding may match.
    for (ChangeBinding &binding : m_changes)
        binding.serverId.reset();
    QPointer<RealtimeChannel> self(this);
    const QString joinRef = m_joinRef;
    // The join's ref is also its join ref, so later messages can be tied to this join.
    m_client.sendExpectingReply(PhoenixMessage { topic(), QStringLiteral("phx_join"), joinPayload(), joinRef, joinRef },
        [self, joinRef](const PushResult &result) {
            if (self)
                self->onJoinResult(joinRef, result);
        });
}

void RealtimeChannel::onJoinResult(const QString &joinRef, const PushResult &result)
{
    // Drops results that no longer matter: if join 5 was replaced by join 9, a late answer to 5
    // changes nothing.
    if (m_removed || joinRef != m_joinRef || m_state != State::Joining)
        return;
    switch (result.kind) {
    case PushResult::Kind::Ok:
        break;
    case PushResult::Kind::Error:
        // State and timer are set before the report, because the callback may call unsubscribe().
        // In the other order, its Idle state would be overwritten and the channel would rejoin
        // against the caller's wish.
        m_state = State::Waiting;
        scheduleRejoin();
        report(ChannelStatusEvent { ChannelStatus::ChannelError, result.reason(), false });
        return;
    case PushResult::Kind::Timeout:
        // The server may have accepted the join although its answer did not arrive in time, so
        // that join is given up before a new one is tried.
        m_client.send(PhoenixMessage { topic(), QStringLiteral("phx_leave"), {}, m_client.nextRef(), m_joinRef });
        m_state = State::Waiting;
        scheduleRejoin();
        report(ChannelStatusEvent { ChannelStatus::TimedOut, result.reason(), false });
        return;
    case PushResult::Kind::Dropped:
        // The socket's loss already put the channel back to waiting.
        return;
    }
    if (!bindServerIds(result.response)) {
        m_client.send(PhoenixMessage { topic(), QStringLiteral("phx_leave"), {}, m_client.nextRef(), m_joinRef });
        // No rejoin is planned here, unlike after an error or a time-out: the channel stays Idle
        // until subscribe() is called again.
        m_state = State::Idle;
        report(ChannelStatusEvent { ChannelStatus::ChannelError,
            QStringLiteral("mismatch between server and client bindings for postgres changes"), false });
        return;
    }
    m_state = State::Joined;
    // After a success the next failure starts again from the shortest step of the backoff.
    m_rejoinAttempts = 0;
    // Read before the flag is set: the first join reports false, a later one after a loss reports
    // true.
    const bool rejoined = m_everSubscribed;
    m_everSubscribed = true;
    // The callback may leave or remove the channel, which is why the state is tested again before
    // the token is sent.
    report(ChannelStatusEvent { ChannelStatus::Subscribed, {}, rejoined });
    // The token may have changed while the join was on its way.
    if (!m_removed && m_state == State::Joined && m_joinToken != m_client.accessToken())
        sendAccessToken();
}

// Pairs the server's entries with m_changes by position and stores their ids. A false result may
// leave some ids set, but the caller then goes to Idle, where no change is dispatched, and the
// next join clears them.
bool RealtimeChannel::bindServerIds(const QJsonObject &response)
{
    const QJsonArray entries = response.value(QLatin1String("postgres_changes")).toArray();
    // Two subscriptions and one entry is a mismatch. With no subscriptions, a reply without the
    // list passes, as a missing value reads as an empty array.
    if (entries.size() != m_changes.size())
        return false;
    // Compares only what the server echoed, in the order sent.
    const auto differs = [](const QJsonObject &entry, QLatin1String key, const QString &expected) {
        // A field the server left out is accepted; only a field that is there with another value
        // counts as different.
        return entry.contains(key) && entry.value(key).toString() != expected;
    };
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        ChangeBinding &binding = m_changes[i];
        if (entry.contains(QLatin1String("event"))
            && changeEventFromName(entry.value(QLatin1String("event")).toString()) != binding.event)
            return false;
        if (differs(entry, QLatin1String("schema"), binding.schema)
            || differs(entry, QLatin1String("table"), binding.table)
            || differs(entry, QLatin1String("filter"), binding.filter ? binding.filter->toWire() : QString()))
            return false;
        // Without a numeric id the binding could not be matched to any change later.
        if (!entry.value(QLatin1String("id")).isDouble())
            return false;
        binding.serverId = entry.value(QLatin1String("id")).toInteger();
    }
    return true;
}

void RealtimeChannel::lost(ChannelStatusEvent event)
{
    // The token was sent for the join that has just ended, so its answer must not be taken for one
    // about the next join.
    if (!m_pendingTokenRef.isEmpty()) {
        m_client.cancelReply(m_pendingTokenRef);
        m_pendingTokenRef.clear();
    }
    // Set with the timer before the report, so that an unsubscribe() from the callback finds
    // Waiting and stops the retry.
    m_state = State::Waiting;
    scheduleRejoin();
    report(std::move(event));
}

void RealtimeChannel::scheduleRejoin()
{
    // The count is raised after use: the first retry waits for backoff(0), the second for
    // backoff(1). Starting a running timer replaces its remaining delay.
    m_rejoinTimer.start(m_client.backoff(m_rejoinAttempts++));
}

void RealtimeChannel::sendAccessToken()
{
    if (m_state != State::Joined)
        return;
    // At most one token push is awaited; the older one is given up so that its outcome is not
    // taken for that of the new token.
    if (!m_pendingTokenRef.isEmpty())
        m_client.cancelReply(m_pendingTokenRef);
    // Recorded as the token now in use, so the check after a join compares against what was last
    // sent.
    m_joinToken = m_client.accessToken();
    QPointer<RealtimeChannel> self(this);
    // The server answers a refused token with an error (reply or system
    // message) and closes the channel, which then rejoins; success goes
    // unanswered, so the time-out is no failure.
    m_pendingTokenRef = m_client.sendExpectingReply(
        PhoenixMessage { topic(), QStringLiteral("access_token"),
            QJsonObject { { QStringLiteral("access_token"), m_joinToken } }, {}, m_joinRef },
        [self](const PushResult &result) {
            if (!self)
                return;
            // Also cleared after a time-out. From then on a system error is only logged and no
            // longer read as a refusal of the token.
            self->m_pendingTokenRef.clear();
            if (result.kind == PushResult::Kind::Error)
                self->m_client.tokenRefused(result.reason());
        });
}

void RealtimeChannel::onSocketOpen()
{
    // Idle channels stay out: only those whose caller has subscribed and not left are joined.
    if (m_state == State::Waiting)
        join();
}

void RealtimeChannel::onSocketDropped()
{
    m_pendingTokenRef.clear();
    switch (m_state) {
    case State::Joining:
    case State::Joined:
        // No retry is planned, since onSocketOpen() joins every channel in Waiting once the
        // connection is back; a timer running on its own would only compete with it.
        m_state = State::Waiting;
        m_rejoinTimer.stop();
        report(ChannelStatusEvent {
            ChannelStatus::ChannelError, QStringLiteral("The real-time connection was lost"), false });
        return;
    case State::Waiting:
        // The reconnect rejoins it.
        m_rejoinTimer.stop();
        return;
    case State::Idle:
    // The leave's own reply handler ends a channel that is leaving, whatever the result of the
    // push.
    case State::Leaving:
        return;
    }
}

void RealtimeChannel::onTokenChanged()
{
    // A channel in Joining is left alone: onJoinResult() notices the changed token and sends it
    // once the join is accepted.
    if (m_state == State::Joined)
        sendAccessToken();
    // A join refused for its token is worth retrying with the new one now.
    else if (m_state == State::Waiting && m_rejoinTimer.isActive() && m_client.isConnected())
        join();
}

void RealtimeChannel::handle(const PhoenixMessage &message)
{
    const bool live = m_state == State::Joined || m_state == State::Joining;
    // A message without a ref counts as current. One with a ref must name the latest join, so a
    // closing for join 7 that arrives after a rejoin as 9 does not end the new join.
    const bool current = message.ref.isEmpty() || message.ref == m_joinRef;
    if (message.event == QLatin1String("phx_close")) {
        if (!live || !current)
            return;
        // Rejoining here would push the other channel out in turn, and the two would keep
        // displacing each other.
        if (m_client.topicShared(this)) {
            // Another channel of this topic joined since and took its place.
            m_rejoinTimer.stop();
            m_state = State::Idle;
            report(ChannelStatusEvent { ChannelStatus::Closed, {}, false });
            return;
        }
        // This side did not ask for the closing, as a leaving channel is not live, so it is
        // treated as a loss and followed by a rejoin.
        lost(
            ChannelStatusEvent { ChannelStatus::ChannelError, QStringLiteral("The server closed the channel"), false });
    } else if (message.event == QLatin1String("phx_error")) {
        if (live && current)
            lost(ChannelStatusEvent {
                ChannelStatus::ChannelError, QStringLiteral("The channel failed on the server"), false });
    } else if (message.event == QLatin1String("postgres_changes")) {
        // Changes that arrive while the join is still unanswered are dropped, as the bindings have
        // no server ids yet.
        if (m_state == State::Joined)
            dispatchChange(message.payload);
    } else if (message.event == QLatin1String("broadcast")) {
        if (m_state == State::Joined)
            dispatchBroadcast(message.payload);
    } else if (message.event == QLatin1String("system")
        && message.payload.value(QLatin1String("status")).toString() == QLatin1String("error")) {
        const QString text = message.payload.value(QLatin1String("message")).toString();
        // A system error names no push, so one that arrives while a token is awaited is taken as
        // the answer to it. The ref is cleared before tokenRefused(), so the same push is not
        // reported twice.
        if (!m_pendingTokenRef.isEmpty()) {
            m_client.cancelReply(m_pendingTokenRef);
            m_pendingTokenRef.clear();
            m_client.tokenRefused(text);
        } else {
            qCWarning(core::lcSupabaseRealtime).noquote() << m_name + QStringLiteral(": ") + text;
        }
    }
}

void RealtimeChannel::dispatchChange(const QJsonObject &payload)
{
    const QJsonObject data = payload.value(QLatin1String("data")).toObject();
    const std::optional<ChangeEvent> type = changeEventFromName(data.value(QLatin1String("type")).toString());
    // A delivered change must be of one concrete kind. Unknown names and All, which makes sense
    // only in a subscription, are skipped.
    if (!type || *type == ChangeEvent::All)
        return;
    const QJsonArray errors = data.value(QLatin1String("errors")).toArray();
    if (!errors.isEmpty()) {
        qCWarning(core::lcSupabaseRealtime).noquote()
            << m_name + QStringLiteral(": change not delivered: ") + errors.first().toString();
        return;
    }
    QSet<qint64> ids;
    // One message can serve several subscriptions: with ids 3 and 8, the bindings holding 3 and 8
    // are both called and one holding 5 is not.
    const QJsonArray idList = payload.value(QLatin1String("ids")).toArray();
    for (const QJsonValue &id : idList)
        ids.insert(id.toInteger());
    // Missing fields become empty strings or objects, so an insert without an old record gives
    // callbacks an empty old record.
    const ChangePayload change { data.value(QLatin1String("schema")).toString(),
        data.value(QLatin1String("table")).toString(), *type, data.value(QLatin1String("commit_timestamp")).toString(),
        data.value(QLatin1String("record")).toObject(), data.value(QLatin1String("old_record")).toObject() };
    // A copy: a callback may remove the channel, which drops the bindings.
    const QList<ChangeBinding> bindings = m_changes;
    for (const ChangeBinding &binding : bindings) {
        // Tested before each callback, because the one before may have unsubscribed or removed the
        // channel, and the copied list would still hold the rest.
        if (m_removed || m_state != State::Joined)
            return;
        if (!binding.serverId || !ids.contains(*binding.serverId))
            continue;
        if (binding.event != ChangeEvent::All && binding.event != *type)
            continue;
        if (binding.callback)
            guardedCall([&] { binding.callback(change); });
    }
}

void RealtimeChannel::dispatchBroadcast(const QJsonObject &payload)
{
    const QString event = payload.value(QLatin1String("event")).toString();
    const QJsonValue inner = payload.value(QLatin1String("payload"));
    // Callbacks normally get the inner object: {"event": "typing", "payload": {"id": 1}} delivers
    // {"id": 1}. If the inner value is not an object, they get the whole outer one.
    const QJsonObject delivered = inner.isObject() ? inner.toObject() : payload;
    const QList<BroadcastBinding> bindings = m_broadcasts;
    for (const BroadcastBinding &binding : bindings) {
        if (m_removed || m_state != State::Joined)
            return;
        // Names must match exactly, including case; a binding for "*" gets every broadcast.
        if ((binding.event == event || binding.event == QLatin1String("*")) && binding.callback)
            guardedCall([&] { binding.callback(delivered); });
    }
}

void RealtimeChannel::teardown()
{
    // Set first, as this flag stops later reports, dispatching and join results. The leave is not
    // sent here, and the state stays as it was.
    m_removed = true;
    m_rejoinTimer.stop();
    if (!m_pendingTokenRef.isEmpty()) {
        m_client.cancelReply(m_pendingTokenRef);
        m_pendingTokenRef.clear();
    }
    // Dropping the bindings and the status callback also releases whatever their closures
    // captured.
    m_changes.clear();
    m_broadcasts.clear();
    m_onStatus = {};
}

void RealtimeChannel::report(ChannelStatusEvent event)
{
    if (m_removed)
        return;
    // Called through a copy, since the callback may remove the channel or subscribe again, and
    // either would replace m_onStatus while it is running.
    const StatusCallback callback = m_onStatus;
    if (callback)
        guardedCall([&] { callback(event); });
}

template <class F> void RealtimeChannel::guardedCall(F &&call)
{
    try {
        // An exception goes to the client's error zone and not up the stack, so one failing
        // callback neither keeps the next ones from running nor skips the steps after a report.
        call();
    } catch (...) {
        m_client.errorZone().report(std::current_exception());
    }
}

QCoro::Task<void> RealtimeChannel::sendBroadcast(QString event, QJsonObject payload)
{
    // Broadcasts are not queued: outside Joined the call fails at once, even if a rejoin is about
    // to happen.
    if (m_state != State::Joined)
        throw core::PlainError(QStringLiteral("The real-time channel %1 is not joined").arg(m_name));
    PhoenixMessage message { topic(), QStringLiteral("broadcast"),
        QJsonObject { { QStringLiteral("type"), QStringLiteral("broadcast") }, { QStringLiteral("event"), event },
            { QStringLiteral("payload"), payload } },
        {}, m_joinRef };
    // Without acknowledgement the task ends as soon as the message is handed to the client, so
    // success says nothing about its arrival.
    if (!m_options.broadcastAck) {
        message.ref = m_client.nextRef();
        m_client.send(message);
        co_return;
    }
    // Shared by this coroutine and the reply handler, so the handler still has a valid object if
    // the coroutine is destroyed first.
    auto waiter = std::make_shared<detail::PushWaiter>();
    m_client.sendExpectingReply(message, [waiter](const PushResult &result) { waiter->settle(result); });
    auto settled = qCoro(waiter.get(), &detail::PushWaiter::settled);
    co_await settled;
    const PushResult result = waiter->result();
    // A refusal by the server becomes a PlainError. A missing answer or a lost connection becomes
    // a NetworkError, in which case the broadcast may or may not have gone out.
    switch (result.kind) {
    case PushResult::Kind::Ok:
        co_return;
    case PushResult::Kind::Error:
        throw core::PlainError(result.reason());
    case PushResult::Kind::Timeout:
        throw core::NetworkError(core::NetworkError::Kind::Timeout, result.reason());
    case PushResult::Kind::Dropped:
        break;
    }
    throw core::NetworkError(core::NetworkError::Kind::Socket, result.reason());
}

} // namespace quenli::supabase
