#include "gateway/realtime/change_feed.h"

#include "core/logging.h"
#include "gateway/db/pg_connection.h"
#include "gateway/db/transaction.h"
#include "gateway/realtime/realtime_hub.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <deque>
#include <optional>

namespace quenli::gateway::realtime {

namespace {

constexpr const char *kChannel = "realtime_outbox";
constexpr qsizetype kBatch = 200;
// Changes whose checks run at the same time.
constexpr qsizetype kChangesAtOnce = 4;
constexpr int kUpkeepMs = 60'000;
const QString kLostChanges = QStringLiteral("Database changes may have been missed; rejoin to catch up");

// The server a removed membership was of (left, kicked, banned), or empty.
QString leftServerOf(const Change &change)
{
    if (change.type != u"DELETE" || !change.table || change.table->schema != u"public"
        || change.table->name != u"server_members")
        return {};
    return change.oldRecord.value(u"server_id").toString();
}

QJsonObject parseRow(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

ChangeFeed::ChangeFeed(RealtimeContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_listener(std::make_unique<db::PgConnection>())
{
    connect(m_listener.get(), &db::PgConnection::notification, this, &ChangeFeed::onNotification);
    // Queued: the connection is reopened outside the signal that told of its loss.
    connect(m_listener.get(), &db::PgConnection::lost, this, &ChangeFeed::onLost, Qt::QueuedConnection);
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &ChangeFeed::reconnect);
    m_replay.setSingleShot(true);
    connect(&m_replay, &QTimer::timeout, this, [this] { core::detach(m_context.zone, replay()); });
    // Old outbox rows go.
    m_upkeep.setInterval(kUpkeepMs);
    connect(&m_upkeep, &QTimer::timeout, this, [this] {
        if (m_listener->isOpen())
            core::detach(m_context.zone, prune());
    });
}

ChangeFeed::~ChangeFeed() = default;

bool ChangeFeed::start(QString *error)
{
    if (!listen(error))
        return false;
    // A database without the capture tables has nothing to replay.
    const std::optional<db::PgResult> last = m_listener->run(QByteArray(
        "select coalesce(max(id), 0) from realtime.outbox where to_regclass('realtime.outbox') is not null"));
    m_lastId = last ? last->value(0, 0).toLongLong() : 0;
    m_upkeep.start();
    return true;
}

bool ChangeFeed::listen(QString *error)
{
    return m_listener->open(m_context.gateway.pool.url(), error)
        && m_listener->run(QByteArray("listen ") + kChannel, error);
}

int ChangeFeed::nextDelay(int &backoffMs) const
{
    const Config &config = m_context.gateway.config;
    backoffMs = backoffMs == 0 ? config.dbReconnectMinMs : std::min(backoffMs * 2, config.dbReconnectMaxMs);
    return backoffMs;
}

void ChangeFeed::onLost()
{
    if (m_reconnect.isActive())
        return; // already coming back
    qCWarning(core::lcGatewayRealtime) << "lost the connection that listens for changes";
    m_reconnectBackoffMs = 0;
    m_reconnect.start(0);
}

void ChangeFeed::reconnect()
{
    QString error;
    if (!listen(&error)) {
        const int delay = nextDelay(m_reconnectBackoffMs);
        if (delay == m_context.gateway.config.dbReconnectMinMs)
            qCWarning(core::lcGatewayRealtime).noquote() << "cannot listen for changes:" << error;
        m_reconnect.start(delay);
        return;
    }
    qCInfo(core::lcGatewayRealtime) << "listening for changes again";
    m_reconnectBackoffMs = 0;
    // What was committed while nobody listened is read back from the outbox.
    m_needsReplay = true;
    m_replayBackoffMs = 0;
    m_replay.stop();
    core::detach(m_context.zone, replay());
}

void ChangeFeed::scheduleReplay()
{
    m_needsReplay = true;
    if (!m_replay.isActive() && !m_replaying)
        m_replay.start(nextDelay(m_replayBackoffMs));
}

bool ChangeFeed::retryable(const db::PgError &failure)
{
    const QString &state = failure.sqlState();
    if (state.startsWith(u"08") || state.startsWith(u"57P"))
        return true; // the database went away or is restarting
    qCWarning(core::lcGatewayRealtime).noquote() << "cannot read changes:" << failure.message();
    m_context.hub.endChangeChannels(kLostChanges);
    return false;
}

void ChangeFeed::onNotification(const QString &channel, const QString &payload)
{
    if (channel != QLatin1String(kChannel))
        return;
    // "<id>" alone, or "<id> <row as JSON>".
    const qsizetype space = payload.indexOf(u' ');
    bool ok = false;
    const qint64 id = QStringView(payload).first(space < 0 ? payload.size() : space).toLongLong(&ok);
    if (!ok)
        return;
    // With nobody listening a change is not even read, so a gateway without
    // subscribers leaves the database alone.
    if (!m_context.hub.followsChanges()) {
        m_lastId = std::max(m_lastId, id);
        return;
    }
    Captured captured;
    captured.id = id;
    if (space >= 0) {
        const QJsonObject row = parseRow(QStringView(payload).sliced(space + 1).toUtf8());
        // Anything unreadable is read from the outbox instead.
        if (row.value(u"type").isString()) {
            captured.carried = true;
            captured.schema = row.value(u"schema").toString();
            captured.table = row.value(u"table").toString();
            captured.type = row.value(u"type").toString();
            captured.record = row.value(u"record").toObject();
            if (const QJsonValue old = row.value(u"old_record"); old.isObject())
                captured.oldRow = old.toObject();
            captured.commitTimestamp = row.value(u"commit_timestamp").toString();
        }
    }
    m_pending.append(std::move(captured));
    if (!m_draining && !m_needsReplay)
        core::detach(m_context.zone, drain());
}

QCoro::Task<> ChangeFeed::replay()
{
    if (m_replaying) {
        // The listener came back while the outbox was being read: what was
        // committed since may be past that read.
        m_replayAgain = true;
        co_return;
    }
    if (m_draining) {
        // The changes a drain has taken are handed on (and counted in
        // m_lastId) before the outbox is read again, or they would be read
        // again and sent twice. The drain starts the replay when it ends.
        m_needsReplay = true;
        co_return;
    }
    QPointer<ChangeFeed> self(this);
    m_replaying = true;
    m_replayAgain = false;
    const qint64 from = m_lastId;
    db::PgResult missed;
    bool lastKept = true;
    try {
        db::Transaction tx = co_await db::Transaction::beginPrivileged(m_context.gateway.pool);
        QList<db::PgParam> params { db::PgParam(QByteArray::number(from)) };
        missed = co_await tx.exec(
            QByteArrayLiteral("select id from realtime.outbox where id > $1::bigint order by id"), params);
        // Pruning keeps the last row handed on, so when it is gone, rows
        // after it may have gone too.
        const db::PgResult kept = co_await tx.exec(
            QByteArrayLiteral("select $1::bigint = 0 or exists (select 1 from realtime.outbox where id = $1::bigint)"),
            params);
        lastKept = kept.value(0, 0) == "t";
        co_await tx.rollback();
    } catch (const db::PgError &failure) {
        if (!self)
            co_return;
        m_replaying = false;
        qCDebug(core::lcGatewayRealtime).noquote() << "cannot read the outbox yet:" << failure.message();
        scheduleReplay();
        co_return;
    }
    if (!self)
        co_return;
    m_replaying = false;
    if (m_replayAgain) {
        core::detach(m_context.zone, replay());
        co_return;
    }
    m_needsReplay = false;
    m_replayBackoffMs = 0;
    if (!lastKept)
        m_context.hub.endChangeChannels(kLostChanges);
    if (!m_context.hub.followsChanges()) {
        if (missed.rows() > 0)
            m_lastId = std::max(m_lastId, missed.value(missed.rows() - 1, 0).toLongLong());
        m_pending.clear();
        co_return;
    }
    QList<Captured> pending;
    QSet<qint64> seen;
    for (int row = 0; row < missed.rows(); ++row) {
        Captured captured;
        captured.id = missed.value(row, 0).toLongLong();
        pending.append(std::move(captured));
        seen.insert(pending.constLast().id);
    }
    for (Captured &captured : m_pending) {
        if (!seen.contains(captured.id))
            pending.append(std::move(captured));
    }
    m_pending = std::move(pending);
    if (!m_draining && !m_pending.isEmpty())
        core::detach(m_context.zone, drain());
}

QCoro::Task<> ChangeFeed::drain()
{
    QPointer<ChangeFeed> self(this);
    m_draining = true;
    while (self && !m_needsReplay && !m_pending.isEmpty()) {
        const QList<Captured> batch = m_pending.mid(0, kBatch);
        m_pending.remove(0, batch.size());
        const qint64 lastOfBatch
            = std::max_element(batch.begin(), batch.end(), [](const Captured &a, const Captured &b) {
                  return a.id < b.id;
              })->id;
        QList<qint64> unread;
        for (const Captured &captured : batch) {
            if (!captured.carried)
                unread.append(captured.id);
        }
        QHash<qint64, Captured> read;
        if (!unread.isEmpty()) {
            try {
                read = co_await fetch(unread);
            } catch (const db::PgError &failure) {
                if (!self)
                    co_return;
                if (retryable(failure)) {
                    scheduleReplay();
                    break;
                }
                m_lastId = std::max(m_lastId, lastOfBatch);
                continue;
            }
            if (!self)
                co_return;
        }
        QList<Change> changes;
        // In notification order, which is commit order.
        for (const Captured &captured : batch) {
            const Captured *row = &captured;
            if (!captured.carried) {
                const auto found = read.constFind(captured.id);
                if (found == read.constEnd())
                    continue; // pruned
                row = &*found;
            }
            std::optional<Change> change = co_await changeOf(*row);
            if (!self)
                co_return;
            if (change)
                changes.append(std::move(*change));
        }
        if (!co_await deliverInOrder(std::move(changes)))
            break;
        if (self && !m_needsReplay)
            m_lastId = std::max(m_lastId, lastOfBatch);
    }
    if (!self)
        co_return;
    m_draining = false;
    // A replay asked for while this drain ran waited for it.
    if (m_needsReplay && !m_replaying && !m_replay.isActive())
        core::detach(m_context.zone, replay());
}

QCoro::Task<bool> ChangeFeed::deliverInOrder(QList<Change> changes)
{
    // Several changes are checked at once; each is sent only after every
    // change before it, so subscribers see commit order. A change's parts go
    // as their checks answer.
    struct Prepared {
        qint64 id = 0;
        QCoro::Task<ChangeDeliveries> deliveries;
        QString leftServer; // a membership ended there: its private channels are checked again
    };
    QPointer<ChangeFeed> self(this);
    std::deque<Prepared> inFlight;
    qsizetype next = 0;
    bool replaying = false;
    // Once a failure leaves the rest to the replay, only the checks already
    // started are awaited.
    while ((!replaying && next < changes.size()) || !inFlight.empty()) {
        while (!replaying && next < changes.size() && qsizetype(inFlight.size()) < kChangesAtOnce) {
            const qint64 id = changes.at(next).id;
            const QString left = leftServerOf(changes.at(next));
            inFlight.push_back({ id, m_context.hub.prepare(std::move(changes[next])), left });
            ++next;
        }
        Prepared front = std::move(inFlight.front());
        inFlight.pop_front();
        QList<ChangeDelivery> sent;
        std::optional<db::PgError> failed;
        ChangeDeliveries parts;
        try {
            parts = co_await std::move(front.deliveries);
        } catch (const db::PgError &failure) {
            failed = failure;
        }
        // After a failure the parts under way are awaited, and not sent.
        for (QCoro::Task<ChangeDelivery> &part : parts) {
            std::optional<ChangeDelivery> delivery;
            try {
                delivery = co_await std::move(part);
            } catch (const db::PgError &failure) {
                if (!failed)
                    failed = failure;
            }
            if (!self)
                co_return false;
            if (!delivery || replaying || failed)
                continue; // read again from the outbox
            if (m_sentBeforeReplay.id == front.id)
                delivery->pushes.removeIf([&](const ChangeDelivery::Push &push) {
                    return m_sentBeforeReplay.channels.contains(push.to->channel.get());
                });
            m_context.hub.send(*delivery);
            sent.append(std::move(*delivery));
        }
        if (!self)
            co_return false;
        if (replaying)
            continue;
        if (failed && retryable(*failed)) {
            // Later changes are dropped unsent: the replay sends them, and
            // this one to those it has not reached yet.
            if (m_sentBeforeReplay.id != front.id)
                m_sentBeforeReplay = {};
            m_sentBeforeReplay.id = front.id;
            for (const ChangeDelivery &delivery : std::as_const(sent)) {
                for (const ChangeDelivery::Push &push : delivery.pushes) {
                    if (!m_sentBeforeReplay.channels.contains(push.to->channel.get())) {
                        m_sentBeforeReplay.channels.insert(push.to->channel.get());
                        m_sentBeforeReplay.held.append(push.to->channel);
                    }
                }
            }
            replaying = true;
            scheduleReplay();
            continue;
        }
        if (!failed && !front.leftServer.isEmpty())
            core::detach(m_context.zone, m_context.hub.revisitPrivateChannels(front.leftServer));
        m_lastId = std::max(m_lastId, front.id);
        if (m_sentBeforeReplay.id != 0 && m_sentBeforeReplay.id <= m_lastId)
            m_sentBeforeReplay = {};
    }
    co_return !replaying;
}

QCoro::Task<QHash<qint64, ChangeFeed::Captured>> ChangeFeed::fetch(QList<qint64> ids)
{
    QByteArray idList = "{";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            idList += ',';
        idList += QByteArray::number(ids.at(i));
    }
    idList += '}';
    // One statement, no transaction around it: one round trip.
    db::DbLease lease = co_await m_context.gateway.pool.acquire();
    QList<db::PgParam> params { db::PgParam(idList) };
    const db::PgResult rows = co_await lease.connection()->exec(
        QByteArrayLiteral("select id, schema_name, table_name, type, record, old_record,"
                          "       to_char(commit_timestamp at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"
                          "  from realtime.outbox where id = any ($1::bigint[])"),
        params);
    lease.release();

    QHash<qint64, Captured> read;
    for (int row = 0; row < rows.rows(); ++row) {
        Captured captured;
        captured.id = rows.value(row, 0).toLongLong();
        captured.schema = rows.text(row, 1);
        captured.table = rows.text(row, 2);
        captured.type = rows.text(row, 3);
        if (!rows.isNull(row, 4))
            captured.record = parseRow(rows.value(row, 4));
        if (!rows.isNull(row, 5))
            captured.oldRow = parseRow(rows.value(row, 5));
        captured.commitTimestamp = rows.text(row, 6);
        read.insert(captured.id, std::move(captured));
    }
    co_return read;
}

QCoro::Task<std::optional<Change>> ChangeFeed::changeOf(const Captured &captured)
{
    Change change;
    change.id = captured.id;
    change.table = co_await m_context.catalog.table(captured.schema, captured.table);
    if (!change.table)
        co_return std::nullopt;
    change.type = captured.type;
    change.record = captured.record;
    if (captured.oldRow) {
        for (const QString &column : change.table->identity)
            change.oldRecord.insert(column, captured.oldRow->value(column));
        if (change.table->masked && change.type == u"UPDATE")
            change.oldValues = *captured.oldRow;
    }
    change.commitTimestamp = captured.commitTimestamp;
    co_return change;
}

QCoro::Task<> ChangeFeed::prune()
{
    // The last row handed on stays: replay() tells by it whether rows it
    // still needed were pruned.
    QList<db::PgParam> params { db::PgParam(QByteArray::number(m_lastId)) };
    db::Transaction tx = co_await db::Transaction::beginPrivileged(m_context.gateway.pool);
    co_await tx.exec(QByteArrayLiteral("delete from realtime.outbox"
                                       " where commit_timestamp < now() - interval '10 minutes' and id < $1::bigint"),
        params);
    co_await tx.commit();
}

} // namespace quenli::gateway::realtime
