#include "gateway/realtime/realtime_hub.h"

#include "gateway/db/transaction.h"
#include "gateway/realtime/change_payload.h"
#include "gateway/realtime/realtime_socket.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

namespace quenli::gateway::realtime {

RealtimeHub::RealtimeHub(RealtimeContext &context)
    : m_context(context)
{
}

void RealtimeHub::add(RealtimeSocket *socket)
{
    m_sockets.append(socket);
}

void RealtimeHub::remove(RealtimeSocket *socket)
{
    m_sockets.removeOne(socket);
}

bool RealtimeHub::followsChanges() const
{
    for (const RealtimeSocket *socket : m_sockets) {
        for (const ChannelPtr &channel : socket->channels()) {
            if (!channel->bindings.isEmpty())
                return true;
        }
    }
    return false;
}

int RealtimeHub::broadcast(const QString &topic, bool isPrivate, const QJsonObject &message, const Channel *sender)
{
    int delivered = 0;
    const QList<RealtimeSocket *> sockets = m_sockets;
    for (RealtimeSocket *socket : sockets) {
        const ChannelPtr channel = socket->channels().value(topic);
        if (!channel || channel->isPrivate != isPrivate || channel.get() == sender)
            continue;
        if (socket->push(channel, QStringLiteral("broadcast"), message))
            ++delivered;
    }
    return delivered;
}

int RealtimeHub::endChangeChannels(const QString &reason)
{
    int ended = 0;
    const QList<RealtimeSocket *> sockets = m_sockets;
    for (RealtimeSocket *socket : sockets) {
        const QList<ChannelPtr> channels = socket->channels().values();
        for (const ChannelPtr &channel : channels) {
            if (channel->bindings.isEmpty())
                continue;
            socket->endChannel(channel, reason);
            ++ended;
        }
    }
    return ended;
}

QCoro::Task<> RealtimeHub::deliver(Change change)
{
    // A delete under row security is not checked for unfiltered or key-filtered
    // bindings: they learn the key alone. A filter on another column would
    // tell of the old row, so such a binding matches only for subscribers who
    // could read that row and its column.
    struct OldRowBinding {
        qint64 id = 0;
        QString column;
    };
    struct Target {
        QPointer<RealtimeSocket> socket;
        ChannelPtr channel;
        QJsonArray ids;
        QList<OldRowBinding> oldRowBindings;
    };
    const TablePtr table = change.table;
    const bool guardsOldRow = change.type == u"DELETE" && table->rowSecurity && !table->primaryKey.isEmpty();
    QList<Target> targets;
    for (RealtimeSocket *socket : std::as_const(m_sockets)) {
        for (const ChannelPtr &channel : socket->channels()) {
            Target target { socket, channel, {}, {} };
            QSet<qint64> seen;
            for (const ChangeBinding &binding : channel->bindings) {
                if (seen.contains(binding.id) || !binding.accepts(change))
                    continue;
                seen.insert(binding.id);
                const QString &column = binding.filter.column();
                if (guardsOldRow && !channel->caller.isServiceRole() && !binding.filter.isEmpty()
                    && !table->primaryKey.contains(column))
                    target.oldRowBindings.append({ binding.id, column });
                else
                    target.ids.append(binding.id);
            }
            if (!target.ids.isEmpty() || !target.oldRowBindings.isEmpty())
                targets.append(std::move(target));
        }
    }
    if (targets.isEmpty())
        co_return;

    QHash<QString, QSet<QString>> readable;
    for (const Target &target : std::as_const(targets)) {
        const QString &role = target.channel->caller.role;
        if (!readable.contains(role)) {
            const QSet<QString> columns = co_await m_context.catalog.readableColumns(table, role);
            readable.insert(role, columns);
        }
    }

    // Inserts and updates reach a subscriber only if the policies let them
    // read the row: one check per distinct set of claims. Deletes with
    // old-row bindings run the policies on the old row's values instead.
    const bool checkPolicies = change.type != u"DELETE" && table->rowSecurity && !table->primaryKey.isEmpty();
    auto needsCheck = [&](const Target &target) {
        if (guardsOldRow)
            return !target.oldRowBindings.isEmpty();
        const Caller &caller = target.channel->caller;
        return checkPolicies && !caller.isServiceRole() && keyReadable(*table, readable.value(caller.role));
    };
    auto claimsOf = [](const Target &target) {
        return QJsonDocument(target.channel->caller.claims).toJson(QJsonDocument::Compact);
    };
    QHash<QByteArray, bool> visible;
    QList<QByteArray> claims;
    for (const Target &target : std::as_const(targets)) {
        if (!needsCheck(target))
            continue;
        const QByteArray key = claimsOf(target);
        if (!visible.contains(key)) {
            visible.insert(key, false);
            claims.append(key);
        }
    }
    if (!claims.isEmpty()) {
        QJsonObject row;
        if (guardsOldRow) {
            row = change.oldRecord;
        } else {
            for (const QString &column : table->primaryKey)
                row.insert(column, change.record.value(column));
        }
        const QList<bool> answers = co_await visibleTo(table, row, claims, guardsOldRow);
        for (qsizetype i = 0; i < claims.size() && i < answers.size(); ++i)
            visible.insert(claims.at(i), answers.at(i));
    }

    QHash<QString, QJsonObject> dataByRole;
    for (Target &target : targets) {
        if (!target.socket || !target.socket->holds(target.channel))
            continue;
        const QString &role = target.channel->caller.role;
        if (!needsCheck(target) || visible.value(claimsOf(target))) {
            for (const OldRowBinding &binding : std::as_const(target.oldRowBindings)) {
                if (readable.value(role).contains(binding.column))
                    target.ids.append(binding.id);
            }
        } else if (!guardsOldRow) {
            continue;
        }
        if (target.ids.isEmpty())
            continue;
        auto data = dataByRole.constFind(role);
        if (data == dataByRole.constEnd())
            data = dataByRole.insert(role, changeData(change, readable.value(role), m_context.limits.maxChangeBytes));
        target.socket->push(target.channel, QStringLiteral("postgres_changes"),
            { { QStringLiteral("ids"), target.ids }, { QStringLiteral("data"), *data } });
    }
}

QCoro::Task<QList<bool>> RealtimeHub::visibleTo(TablePtr table, QJsonObject row, QList<QByteArray> claims, bool gone)
{
    QByteArray claimsArray = "[";
    for (qsizetype i = 0; i < claims.size(); ++i) {
        if (i > 0)
            claimsArray += ',';
        claimsArray += claims.at(i);
    }
    claimsArray += ']';
    db::Transaction tx = co_await db::Transaction::beginPrivileged(m_context.gateway.pool);
    QList<db::PgParam> params { db::PgParam(QByteArray::number(table->oid)),
        db::PgParam(QJsonDocument(row).toJson(QJsonDocument::Compact)), db::PgParam(claimsArray) };
    const QByteArray probe
        = gone ? QByteArrayLiteral("realtime.was_visible_to") : QByteArrayLiteral("realtime.visible_to");
    const db::PgResult result = co_await tx.exec("select array_to_string(" + probe
            + "($1::oid::regclass, $2::jsonb, array(select jsonb_array_elements($3::jsonb))), ',')",
        params);
    co_await tx.rollback();
    QList<bool> answers;
    for (const QByteArray &flag : result.value(0, 0).split(','))
        answers.append(flag == "true" || flag == "t");
    co_return answers;
}

} // namespace quenli::gateway::realtime
