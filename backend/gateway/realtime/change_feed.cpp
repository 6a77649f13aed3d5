#include "gateway/realtime/change_feed.h"

#include "core/logging.h"
#include "gateway/db/pg_connection.h"
#include "gateway/db/transaction.h"
#include "gateway/realtime/realtime_hub.h"

#include <QJsonDocument>
#include <QPointer>

namespace quenli::gateway::realtime {

namespace {

constexpr const char *kChannel = "realtime_outbox";
constexpr qsizetype kBatch = 200;
constexpr int kUpkeepMs = 60'000;

QJsonObject parseRow(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

ChangeFeed::ChangeFeed(RealtimeContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    // Old outbox rows go, and a lost listening connection comes back.
    m_upkeep.setInterval(kUpkeepMs);
    connect(&m_upkeep, &QTimer::timeout, this, [this] {
        if (!m_listener->isOpen()) {
            QString error;
            if (!listen(&error))
                qCWarning(core::lcGatewayRealtime).noquote() << "cannot listen for changes:" << error;
        }
        core::detach(m_context.zone, prune());
    });
}

ChangeFeed::~ChangeFeed() = default;

bool ChangeFeed::start(QString *error)
{
    if (!listen(error))
        return false;
    m_upkeep.start();
    return true;
}

bool ChangeFeed::listen(QString *error)
{
    m_listener = std::make_unique<db::PgConnection>();
    if (!m_listener->open(m_context.gateway.pool.url(), error))
        return false;
    connect(m_listener.get(), &db::PgConnection::notification, this, &ChangeFeed::onNotification);
    try {
        QCoro::waitFor(m_listener->exec(QByteArray("listen ") + kChannel));
    } catch (const db::PgError &failure) {
        *error = failure.message();
        return false;
    }
    return true;
}

void ChangeFeed::onNotification(const QString &channel, const QString &payload)
{
    // With nobody listening a change is not even read, so a gateway without
    // subscribers leaves the database alone.
    if (channel != QLatin1String(kChannel) || !m_context.hub.followsChanges())
        return;
    bool ok = false;
    const qint64 id = payload.toLongLong(&ok);
    if (!ok)
        return;
    m_pending.append(id);
    if (!m_draining)
        core::detach(m_context.zone, drain());
}

QCoro::Task<> ChangeFeed::drain()
{
    QPointer<ChangeFeed> self(this);
    m_draining = true;
    while (self && !m_pending.isEmpty()) {
        const QList<qint64> ids = m_pending.mid(0, kBatch);
        m_pending.remove(0, ids.size());
        QList<Change> changes;
        try {
            changes = co_await fetch(ids);
        } catch (const db::PgError &failure) {
            qCWarning(core::lcGatewayRealtime).noquote() << "cannot read changes:" << failure.message();
        }
        for (Change &change : changes) {
            if (!self)
                co_return;
            co_await m_context.hub.deliver(std::move(change));
        }
    }
    if (self)
        m_draining = false;
}

QCoro::Task<QList<Change>> ChangeFeed::fetch(QList<qint64> ids)
{
    QByteArray idList = "{";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            idList += ',';
        idList += QByteArray::number(ids.at(i));
    }
    idList += '}';
    db::Transaction tx = co_await db::Transaction::beginPrivileged(m_context.gateway.pool);
    QList<db::PgParam> params { db::PgParam(idList) };
    const db::PgResult rows = co_await tx.exec(
        QByteArrayLiteral("select id, schema_name, table_name, type, record, old_record,"
                          "       to_char(commit_timestamp at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"
                          "  from realtime.outbox where id = any ($1::bigint[])"),
        params);
    co_await tx.rollback();

    QHash<qint64, int> rowOf;
    for (int row = 0; row < rows.rows(); ++row)
        rowOf.insert(rows.value(row, 0).toLongLong(), row);
    QList<Change> changes;
    // In notification order, which is commit order.
    for (const qint64 id : ids) {
        const auto found = rowOf.constFind(id);
        if (found == rowOf.constEnd())
            continue;
        const int row = *found;
        Change change;
        change.table = co_await m_context.catalog.table(rows.text(row, 1), rows.text(row, 2));
        if (!change.table)
            continue; // left the publication
        change.type = rows.text(row, 3);
        if (!rows.isNull(row, 4))
            change.record = parseRow(rows.value(row, 4));
        if (!rows.isNull(row, 5)) {
            const QJsonObject old = parseRow(rows.value(row, 5));
            for (const QString &column : change.table->identity)
                change.oldRecord.insert(column, old.value(column));
        }
        change.commitTimestamp = rows.text(row, 6);
        changes.append(std::move(change));
    }
    co_return changes;
}

QCoro::Task<> ChangeFeed::prune()
{
    db::Transaction tx = co_await db::Transaction::beginPrivileged(m_context.gateway.pool);
    co_await tx.exec(
        QByteArrayLiteral("delete from realtime.outbox where commit_timestamp < now() - interval '10 minutes'"));
    co_await tx.commit();
}

} // namespace quenli::gateway::realtime
