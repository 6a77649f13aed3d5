#include "gateway/realtime/realtime_hub.h"

#include "gateway/realtime/change_payload.h"
#include "gateway/realtime/channel_access.h"
#include "gateway/realtime/masked_changes.h"
#include "gateway/realtime/realtime_socket.h"
#include "gateway/realtime/visibility_check.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace quenli::gateway::realtime {

namespace {

// Threads that write a change's frames while the gateway's thread goes on.
// Up to six: with many subscribers the writes are most of a delivery; the
// database still shares the cores, and a small fan-out wakes only the
// threads it needs.
int writerThreads()
{
    return std::clamp(QThread::idealThreadCount() - 1, 0, 6);
}

} // namespace

RealtimeHub::RealtimeHub(RealtimeContext &context)
    : m_context(context)
    , m_writers(writerThreads())
{
}

void RealtimeHub::add(RealtimeSocket *socket)
{
    m_sockets.append(socket);
}

void RealtimeHub::remove(RealtimeSocket *socket)
{
    m_sockets.removeOne(socket);
    for (auto it = m_listeners.begin(); it != m_listeners.end();) {
        it->removeIf([&](const Listener &listener) { return listener.socket == socket; });
        it = it->isEmpty() ? m_listeners.erase(it) : std::next(it);
    }
}

namespace {

QString listenKey(const QString &schema, const QString &table)
{
    return schema + u'.' + table;
}

} // namespace

void RealtimeHub::listen(RealtimeSocket *socket, const ChannelPtr &channel)
{
    QSet<QString> keys;
    for (const ChangeBinding &binding : std::as_const(channel->bindings))
        keys.insert(listenKey(binding.schema, binding.table));
    for (const QString &key : std::as_const(keys))
        m_listeners[key].append({ socket, channel });
}

void RealtimeHub::unlisten(const Channel *channel)
{
    QSet<QString> keys;
    for (const ChangeBinding &binding : std::as_const(channel->bindings))
        keys.insert(listenKey(binding.schema, binding.table));
    for (const QString &key : std::as_const(keys)) {
        auto it = m_listeners.find(key);
        if (it == m_listeners.end())
            continue;
        it->removeIf([&](const Listener &listener) { return listener.channel.get() == channel; });
        if (it->isEmpty())
            m_listeners.erase(it);
    }
}

bool RealtimeHub::followsChanges() const
{
    for (const RealtimeSocket *socket : m_sockets) {
        for (const ChannelPtr &channel : socket->channels()) {
            if (!channel->bindings.isEmpty() || channel->isPrivate)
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

QCoro::Task<> RealtimeHub::revisitPrivateChannels(QString server)
{
    struct Held {
        QPointer<RealtimeSocket> socket;
        ChannelPtr channel;
    };
    QList<Held> held;
    for (RealtimeSocket *socket : std::as_const(m_sockets)) {
        for (const ChannelPtr &channel : socket->channels()) {
            if (channel->isPrivate && ChannelAccess::serverOf(channel->name) == server)
                held.append({ socket, channel });
        }
    }
    for (const Held &each : std::as_const(held)) {
        const bool allowed = co_await m_context.access.mayRead(each.channel->caller, each.channel->name);
        if (!allowed && each.socket && each.socket->holds(each.channel))
            each.socket->revoke(each.channel);
    }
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
            socket->failChannel(channel, reason);
            ++ended;
        }
    }
    return ended;
}

namespace {

// A key hashed once, when its channel joined, rather than on every change.
struct Hashed {
    const QByteArray *bytes = nullptr;
    size_t hash = 0;
    bool operator==(const Hashed &other) const { return hash == other.hash && *bytes == *other.bytes; }
};

size_t qHash(const Hashed &key, size_t = 0)
{
    return key.hash;
}

// Compared for every target: most are equal, short and of Latin-1.
bool sameText(const QString &a, const QString &b)
{
    return a.size() == b.size()
        && (a.constData() == b.constData()
            || std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0);
}

// A delete under row security is not checked for unfiltered or key-filtered
// bindings: they learn the key alone. A filter on another column would tell
// of the old row, so such a binding matches only for subscribers who could
// read that row and its column.
struct OldRowBinding {
    qint64 id = 0;
    QString column;
};

struct Target {
    const Listener *listener = nullptr; // in the fan-out's own copy of the listeners
    QVarLengthArray<qint64, 2> ids;
    QList<OldRowBinding> oldRowBindings;
    bool checked = false; // whether the policies decide
    qsizetype group = -1; // index into groups: whose rights decide
};

struct Group {
    const Channel *first = nullptr; // seen of the group, kept by the fan-out's listeners
    bool visible = false;
    const QString &role() const { return first->caller.role; }
};

// What every part of one change's fan-out reads.
struct Fanout {
    // The channels listening to the table, then those listening to its whole
    // schema, as they were when the change came: the targets point into them.
    QList<Listener> exact;
    QList<Listener> wide;
    Change change;
    bool guardsOldRow = false;
    qint64 maxChangeBytes = 0;
    QList<Target> targets;
    QList<Group> groups;
    QHash<QString, QSet<QString>> readable;
    QHash<QString, QJsonObject> dataByRole;
};

// The pushes to `targets` (indexes into the fan-out's, in its order), their
// groups' answers known.
ChangeDelivery deliveryTo(const std::shared_ptr<Fanout> &kept, const QList<qsizetype> &targets)
{
    Fanout &fanout = *kept;
    ChangeDelivery delivery;
    delivery.listeners = kept;
    delivery.pushes.reserve(targets.size());
    QHash<QString, qsizetype> payloadOf; // role and ids -> index
    // Subscribers of one filter come in a row with the same role and ids:
    // the payload of the target before is tried first.
    const QVarLengthArray<qint64, 2> *previousIds = nullptr;
    const QString *previousRole = nullptr;
    qsizetype previousPayload = -1;
    for (const qsizetype index : targets) {
        Target &target = fanout.targets[index];
        const QString &role = target.listener->channel->caller.role;
        if (!target.checked || fanout.groups.at(target.group).visible) {
            for (const OldRowBinding &binding : std::as_const(target.oldRowBindings)) {
                if (fanout.readable.value(role).contains(binding.column))
                    target.ids.append(binding.id);
            }
        } else if (!fanout.guardsOldRow) {
            continue;
        }
        if (target.ids.isEmpty())
            continue;
        qsizetype payload = previousPayload;
        if (!previousIds || *previousIds != target.ids || !sameText(*previousRole, role)) {
            QString key = role;
            for (const qint64 id : std::as_const(target.ids))
                key += u' ' + QString::number(id);
            auto found = payloadOf.constFind(key);
            if (found == payloadOf.constEnd()) {
                auto data = fanout.dataByRole.constFind(role);
                if (data == fanout.dataByRole.constEnd())
                    data = fanout.dataByRole.insert(
                        role, changeData(fanout.change, fanout.readable.value(role), fanout.maxChangeBytes));
                QJsonArray ids;
                for (const qint64 id : std::as_const(target.ids))
                    ids.append(id);
                delivery.payloads.append(
                    QJsonObject { { QStringLiteral("ids"), ids }, { QStringLiteral("data"), *data } });
                found = payloadOf.insert(key, delivery.payloads.size() - 1);
            }
            payload = *found;
        }
        previousIds = &target.ids;
        previousRole = &role;
        previousPayload = payload;
        delivery.pushes.append({ target.listener, payload });
    }
    return delivery;
}

QCoro::Task<ChangeDelivery> deliveryWhenAnswered(
    std::shared_ptr<Fanout> fanout, QList<qsizetype> targets, QList<qsizetype> groups, QCoro::Task<QList<bool>> answers)
{
    const QList<bool> flags = co_await std::move(answers);
    for (qsizetype i = 0; i < groups.size() && i < flags.size(); ++i)
        fanout->groups[groups.at(i)].visible = flags.at(i);
    co_return deliveryTo(fanout, targets);
}

QCoro::Task<ChangeDelivery> ready(ChangeDelivery delivery)
{
    co_return delivery;
}

} // namespace

QCoro::Task<ChangeDeliveries> RealtimeHub::prepare(Change change)
{
    ChangeDeliveries parts;
    if (change.table->masked && change.type != u"DELETE") {
        parts.push_back(prepareMaskedChange(m_context, m_sockets, std::move(change)));
        co_return parts;
    }
    const TablePtr table = change.table;
    auto fanout = std::make_shared<Fanout>();
    fanout->guardsOldRow = change.type == u"DELETE" && table->rowSecurity && !table->primaryKey.isEmpty();
    fanout->maxChangeBytes = m_context.limits.maxChangeBytes;
    const bool guardsOldRow = fanout->guardsOldRow;
    QList<Target> &targets = fanout->targets;
    // Most subscribers share their bindings: each distinct one is tested once.
    QHash<Hashed, bool> accepted;
    const auto accepts = [&](const ChangeBinding &binding) {
        const Hashed key { &binding.signature, binding.signatureHash };
        auto known = accepted.constFind(key);
        if (known == accepted.constEnd())
            known = accepted.insert(key, binding.accepts(change));
        return *known;
    };
    // The channels listening to the table, then those listening to its
    // whole schema; one listening to both is gone through once.
    fanout->exact = m_listeners.value(listenKey(table->schema, table->name));
    fanout->wide = m_listeners.value(listenKey(table->schema, QString()));
    const QList<Listener> &exact = fanout->exact;
    const QList<Listener> &wide = fanout->wide;
    QSet<const Channel *> listed;
    if (!exact.isEmpty() && !wide.isEmpty())
        for (const Listener &listener : exact)
            listed.insert(listener.channel.get());
    for (const QList<Listener> *listeners : { &exact, &wide }) {
        for (const Listener &listener : *listeners) {
            RealtimeSocket *socket = listener.socket;
            const ChannelPtr &channel = listener.channel;
            if (!socket->holds(channel) || (listeners == &wide && listed.contains(channel.get())))
                continue;
            Target target;
            QVarLengthArray<qint64, 8> seen; // a join has few bindings
            for (const ChangeBinding &binding : channel->bindings) {
                if (seen.contains(binding.id) || !accepts(binding))
                    continue;
                seen.append(binding.id);
                const QString &column = binding.filter.column();
                if (guardsOldRow && !channel->caller.isServiceRole() && !binding.filter.isEmpty()
                    && !table->primaryKey.contains(column))
                    target.oldRowBindings.append({ binding.id, column });
                else
                    target.ids.append(binding.id);
            }
            if (target.ids.isEmpty() && target.oldRowBindings.isEmpty())
                continue;
            target.listener = &listener;
            targets.append(std::move(target));
        }
    }
    if (targets.isEmpty())
        co_return parts;

    // Subscribers are mostly of one role: a role like the one before is
    // known without a look-up.
    QHash<QString, QSet<QString>> &readable = fanout->readable;
    const QString *lastRole = nullptr;
    for (const Target &target : std::as_const(targets)) {
        const QString &role = target.listener->channel->caller.role;
        if (lastRole && sameText(*lastRole, role))
            continue;
        lastRole = &role;
        if (!readable.contains(role)) {
            const QSet<QString> columns = co_await m_context.catalog.readableColumns(table, role);
            readable.insert(role, columns);
        }
    }

    // Inserts and updates reach a subscriber only if the policies let them
    // read the row: one check per group of equal rights, all groups of a
    // change at once. Deletes with old-row bindings run the policies on the
    // old row's values instead.
    const bool checkPolicies = change.type != u"DELETE" && table->rowSecurity && !table->primaryKey.isEmpty();
    QHash<QString, bool> keyReadableBy;
    for (auto it = readable.constBegin(); it != readable.constEnd(); ++it)
        keyReadableBy.insert(it.key(), keyReadable(*table, it.value()));
    QHash<Hashed, qsizetype> groupOf; // a channel's rightsKey -> index into groups
    groupOf.reserve(targets.size());
    QList<Group> &groups = fanout->groups;
    lastRole = nullptr;
    bool checkedByRole = false;
    for (Target &target : targets) {
        const Channel &channel = *target.listener->channel;
        const Caller &caller = channel.caller;
        if (!lastRole || !sameText(*lastRole, caller.role)) {
            lastRole = &caller.role;
            checkedByRole = checkPolicies && !caller.isServiceRole() && keyReadableBy.value(caller.role);
        }
        target.checked = guardsOldRow ? !target.oldRowBindings.isEmpty() : checkedByRole;
        if (!target.checked)
            continue;
        const Hashed rights { &channel.rightsKey, channel.rightsHash };
        auto group = groupOf.constFind(rights);
        if (group == groupOf.constEnd()) {
            group = groupOf.insert(rights, groups.size());
            groups.append({ &channel });
        }
        target.group = *group;
    }
    // The database keeps a check's plan while the role stays the same: the
    // claims go in order of role.
    QList<qsizetype> byRole(groups.size());
    std::iota(byRole.begin(), byRole.end(), 0);
    // Mostly they are of one role, and a sort's comparisons of its name cost
    // a large fan-out more than the rest of its pass.
    const auto otherRole = std::find_if(groups.cbegin(), groups.cend(),
        [&](const Group &group) { return !sameText(group.role(), groups.first().role()); });
    if (otherRole != groups.cend())
        std::stable_sort(byRole.begin(), byRole.end(),
            [&](qsizetype a, qsizetype b) { return groups.at(a).role() < groups.at(b).role(); });
    QList<VisibilityCheck::Viewer> viewers;
    viewers.reserve(groups.size());
    for (const qsizetype group : std::as_const(byRole)) {
        const Channel &channel = *groups.at(group).first;
        viewers.append({ channel.claimsJson, channel.signedInAs });
    }
    std::vector<VisibilityCheck::Part> checks;
    if (!viewers.isEmpty()) {
        QJsonObject row;
        if (guardsOldRow) {
            row = change.oldRecord;
        } else {
            for (const QString &column : table->primaryKey)
                row.insert(column, change.record.value(column));
        }
        checks = m_context.visibility.start(table, row, viewers, guardsOldRow);
    }
    fanout->change = std::move(change);

    // Each check's subscribers get the change once it answers, those whom no
    // policy decides for at once.
    QList<qsizetype> partOfGroup(groups.size(), -1);
    QList<QList<qsizetype>> groupsOfPart(qsizetype(checks.size()));
    for (qsizetype part = 0; part < qsizetype(checks.size()); ++part) {
        for (const qsizetype viewer : std::as_const(checks[size_t(part)].viewers)) {
            partOfGroup[byRole.at(viewer)] = part;
            groupsOfPart[part].append(byRole.at(viewer));
        }
    }
    QList<qsizetype> unchecked;
    QList<QList<qsizetype>> targetsOfPart(qsizetype(checks.size()));
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const Target &target = targets.at(i);
        if (target.checked)
            targetsOfPart[partOfGroup.at(target.group)].append(i);
        else
            unchecked.append(i);
    }
    if (!unchecked.isEmpty())
        parts.push_back(ready(deliveryTo(fanout, unchecked)));
    for (qsizetype part = 0; part < qsizetype(checks.size()); ++part)
        parts.push_back(deliveryWhenAnswered(
            fanout, targetsOfPart.at(part), groupsOfPart.at(part), std::move(checks[size_t(part)].answers)));
    co_return parts;
}

void RealtimeHub::send(const ChangeDelivery &delivery)
{
    // Subscribers of one topic mostly get the very same frame: each distinct
    // one is encoded once, and pushes in a row that share it use it without
    // a lookup. Version 1 frames carry no join_ref.
    QHash<QString, EncodedFrame> frames;
    const EncodedFrame *frame = nullptr;
    const Channel *framedFor = nullptr; // the channel `frame` was found for
    Framing framedAs = Framing::V1;
    qsizetype framedPayload = -1;
    // The connections whose outbox is to go to the writers; the others
    // already have theirs on its way, or take this frame themselves.
    std::vector<WireWriters::Box> handOver;
    handOver.reserve(size_t(delivery.pushes.size()));
    const qint64 now = m_context.gateway.clock.now().microseconds() / 1'000'000;
    for (const ChangeDelivery::Push &push : delivery.pushes) {
        const ChannelPtr &channel = push.to->channel;
        // Its socket is gone, or going, once the channel is no longer joined.
        if (!channel->joined || !push.to->socket->holds(channel))
            continue;
        RealtimeSocket *socket = push.to->socket;
        const Framing framing = socket->framing();
        const bool sameFrame = frame && framing == framedAs && push.payload == framedPayload
            && sameText(channel->topic, framedFor->topic)
            && (framing == Framing::V1 || sameText(channel->joinRef, framedFor->joinRef));
        if (!sameFrame) {
            const QString key = (framing == Framing::V2 ? u'2' + channel->joinRef : QStringLiteral("1")) + u'\x1f'
                + channel->topic + u'\x1f' + QString::number(push.payload);
            auto found = frames.constFind(key);
            if (found == frames.constEnd()) {
                PhoenixMessage message;
                message.joinRef = channel->joinRef;
                message.topic = channel->topic;
                message.event = QStringLiteral("postgres_changes");
                message.payload = delivery.payloads.at(push.payload);
                found = frames.insert(key, EncodedFrame::of(message.encode(framing)));
            }
            frame = &*found;
            framedFor = channel.get();
            framedAs = framing;
            framedPayload = push.payload;
        }
        socket->pushEncoded(channel, *frame, now, handOver);
    }
    m_writers.start(std::move(handOver));
}

} // namespace quenli::gateway::realtime
