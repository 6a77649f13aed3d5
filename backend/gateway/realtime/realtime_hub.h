#pragma once

#include "gateway/realtime/change.h"
#include "gateway/realtime/change_delivery.h"
#include "gateway/realtime/realtime_context.h"
#include "gateway/realtime/wire_writers.h"

#include <QCoroTask>

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace quenli::gateway::realtime {

class RealtimeSocket;
struct Channel;

/// Every open socket, and the fan-out of changes and broadcasts to them.
class RealtimeHub {
public:
    explicit RealtimeHub(RealtimeContext &context);

    void add(RealtimeSocket *socket);
    void remove(RealtimeSocket *socket);

    /// `channel` of `socket` joined, or left: a change goes through only the
    /// channels with a binding for its table.
    void listen(RealtimeSocket *socket, const std::shared_ptr<Channel> &channel);
    void unlisten(const Channel *channel);
    qsizetype socketCount() const { return m_sockets.size(); }

    /// Whether any joined channel needs database changes: those that listen
    /// to them, and private ones, which end when their subscriber's
    /// membership does.
    bool followsChanges() const;

    /// Sends `message` ({"type":"broadcast","event","payload"}) to every
    /// channel joined to `topic` with the same privacy, except `sender`.
    /// Returns how many channels got it.
    int broadcast(const QString &topic, bool isPrivate, const QJsonObject &message, const Channel *sender);

    /// Ends every channel that follows database changes with `reason`, for
    /// when changes were missed. Returns how many.
    int endChangeChannels(const QString &reason);

    /// Checks again every private channel of `server`'s topics and ends those
    /// whose subscriber may no longer read them: for when a member left, was
    /// kicked or banned.
    [[nodiscard]] QCoro::Task<> revisitPrivateChannels(QString server);

    /// Finds every channel with a binding for `change` whose subscriber may
    /// see it, and what each gets; sends nothing. Its parts are ready as their
    /// subscribers' checks answer. Changes may be prepared at the same time,
    /// each sent in commit order with send(), its parts in order.
    [[nodiscard]] QCoro::Task<ChangeDeliveries> prepare(Change change);

    /// Sends what prepare() found to the channels still joined.
    void send(const ChangeDelivery &delivery);

private:
    RealtimeContext &m_context;
    QList<RealtimeSocket *> m_sockets;
    /// By "<schema>.<table>" of their bindings, "<schema>." for a whole schema's.
    QHash<QString, QList<Listener>> m_listeners;
    WireWriters m_writers;
};

} // namespace quenli::gateway::realtime
