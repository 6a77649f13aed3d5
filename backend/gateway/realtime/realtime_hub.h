#pragma once

#include "gateway/realtime/change.h"
#include "gateway/realtime/realtime_context.h"

#include <QCoroTask>

#include <QJsonObject>
#include <QList>
#include <QString>

namespace quenli::gateway::realtime {

class RealtimeSocket;
struct Channel;

/// Every open socket, and the fan-out of changes and broadcasts to them.
class RealtimeHub {
public:
    explicit RealtimeHub(RealtimeContext &context);

    void add(RealtimeSocket *socket);
    void remove(RealtimeSocket *socket);
    qsizetype socketCount() const { return m_sockets.size(); }

    /// Whether any joined channel listens to database changes.
    bool followsChanges() const;

    /// Sends `message` ({"type":"broadcast","event","payload"}) to every
    /// channel joined to `topic` with the same privacy, except `sender`.
    /// Returns how many channels got it.
    int broadcast(const QString &topic, bool isPrivate, const QJsonObject &message, const Channel *sender);

    /// Ends every channel that follows database changes with `reason`, for
    /// when changes were missed. Returns how many.
    int endChangeChannels(const QString &reason);

    /// Sends a change to every channel with a binding for it whose
    /// subscriber may see it.
    [[nodiscard]] QCoro::Task<> deliver(Change change);

private:
    /// One flag per entry of `claims`: whether that subscriber may read the
    /// stored row whose key `row` holds, or, when `gone`, could have read
    /// the deleted row whose old values `row` holds.
    [[nodiscard]] QCoro::Task<QList<bool>> visibleTo(
        TablePtr table, QJsonObject row, QList<QByteArray> claims, bool gone);

    RealtimeContext &m_context;
    QList<RealtimeSocket *> m_sockets;
};

} // namespace quenli::gateway::realtime
