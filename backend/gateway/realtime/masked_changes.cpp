/*
 * Works out who is sent a masked table's change, and what, in three passes: collect the channels
 * whose bindings listen to it, fetch one masked row per group of callers with equal rights, then
 * test the filters on that row and build the payloads. Targets refer to listeners and groups by
 * index, and pushes refer to payloads by index, so those lists only grow.
 */
#include "gateway/realtime/masked_changes.h"

#include "gateway/realtime/change_payload.h"
#include "gateway/realtime/realtime_socket.h"
#include "gateway/realtime/table_catalog.h"
#include "gateway/realtime/visibility_check.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <numeric>
#include <optional>

namespace quenli::gateway::realtime {

// The sockets and the change are taken by value because the coroutine suspends and its caller's
// arguments may be gone by then; the context is a reference and has to outlive it.
QCoro::Task<ChangeDelivery> prepareMaskedChange(
    RealtimeContext &context, QList<RealtimeSocket *> sockets, Change change)
{
    struct Target {
        qsizetype listener = -1; // into listeners
        QList<ChangeBinding> bindings; // copies: the channel may change while the masks are made
        qsizetype group = -1; // into groups; -1: a trusted subscriber, who gets the row as stored
        const ChannelPtr &channel(const QList<Listener> &listeners) const { return listeners.at(listener).channel; }
    };
    const TablePtr table = change.table;
    auto listeners = std::make_shared<QList<Listener>>();
    QList<Target> targets;
    for (RealtimeSocket *socket : std::as_const(sockets)) {
        for (const ChannelPtr &channel : socket->channels()) {
            // The index is that of the listener appended below, so a channel without matching
            // bindings must be skipped before either list grows.
            Target target { listeners->size(), {} };
            for (const ChangeBinding &binding : channel->bindings) {
                if (binding.listensTo(change))
                    target.bindings.append(binding);
            }
            if (target.bindings.isEmpty())
                continue;
            listeners->append({ socket, channel });
            targets.append(std::move(target));
        }
    }
    ChangeDelivery delivery;
    if (targets.isEmpty())
        co_return delivery;

    // One mask per group of equal rights, all groups at once; the claims go
    // in order of role, as the database keeps a plan while the role stays.
    struct Group {
        QString role;
        QByteArray claims;
        std::optional<QJsonObject> record;
    };
    // Channels with equal rightsKey share a group: for keys x, x, y there are two groups, and the
    // targets get 0, 0 and 1.
    QHash<QByteArray, qsizetype> groupOf;
    QList<Group> groups;
    for (Target &target : targets) {
        const Channel &channel = *target.channel(*listeners);
        const Caller &caller = channel.caller;
        if (caller.isServiceRole())
            continue;
        auto group = groupOf.constFind(channel.rightsKey);
        if (group == groupOf.constEnd()) {
            group = groupOf.insert(channel.rightsKey, groups.size());
            groups.append({ caller.role, channel.claimsJson, {} });
        }
        target.group = *group;
    }
    // Group indexes sorted by role. Roles b, a, b give 1, 0, 2; the claims go out in that order,
    // and answer i belongs to group byRole[i].
    QList<qsizetype> byRole(groups.size());
    std::iota(byRole.begin(), byRole.end(), 0);
    std::stable_sort(
        byRole.begin(), byRole.end(), [&](qsizetype a, qsizetype b) { return groups.at(a).role < groups.at(b).role; });
    QList<QByteArray> claims;
    claims.reserve(groups.size());
    for (const qsizetype group : std::as_const(byRole))
        claims.append(groups.at(group).claims);
    if (!claims.isEmpty()) {
        const QList<std::optional<QJsonObject>> seen
            = co_await context.visibility.masked(table, change.record, change.oldValues, claims);
        for (qsizetype i = 0; i < byRole.size() && i < seen.size(); ++i)
            groups[byRole.at(i)].record = seen.at(i);
    }

    QHash<QString, QSet<QString>> readable;
    QHash<QString, qsizetype> payloadOf; // role, ids and the row as seen -> index
    for (const Target &target : std::as_const(targets)) {
        const QString &role = target.channel(*listeners)->caller.role;
        Change seen = change;
        if (target.group >= 0) {
            const std::optional<QJsonObject> &record = groups.at(target.group).record;
            // A group without a masked row is sent nothing, also when no answer came back for it.
            if (!record)
                continue;
            seen.record = *record;
        }
        QJsonArray ids;
        QString key = role;
        for (const ChangeBinding &binding : std::as_const(target.bindings)) {
            // The filter sees the masked row, not the stored one. Bindings with equal ids are
            // listed once.
            if (!binding.accepts(seen) || ids.contains(binding.id))
                continue;
            ids.append(binding.id);
            key += u' ' + QString::number(binding.id);
        }
        if (ids.isEmpty())
            continue;
        // Looked up once for each role, and only when a binding accepted the row.
        if (!readable.contains(role))
            readable.insert(role, co_await context.catalog.readableColumns(table, role));
        // Role, ids and visible row are what can differ between payloads of this change, so an
        // equal key means the payload can be reused.
        key += u' ' + QString::fromUtf8(QJsonDocument(seen.record).toJson(QJsonDocument::Compact));
        auto found = payloadOf.constFind(key);
        if (found == payloadOf.constEnd()) {
            delivery.payloads.append(QJsonObject { { QStringLiteral("ids"), ids },
                { QStringLiteral("data"), changeData(seen, readable.value(role), context.limits.maxChangeBytes) } });
            found = payloadOf.insert(key, delivery.payloads.size() - 1);
        }
        delivery.pushes.append({ &listeners->at(target.listener), *found });
    }
    // Each push points into the listener list. Moving the shared pointer leaves the list where it
    // is, and the delivery keeps it alive for those pointers.
    delivery.listeners = std::move(listeners);
    co_return delivery;
}

} // namespace quenli::gateway::realtime
