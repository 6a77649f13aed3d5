#pragma once

#include "gateway/realtime/change.h"
#include "gateway/realtime/realtime_context.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

namespace quenli::gateway::db {
class PgConnection;
}

namespace quenli::gateway::realtime {

/// Reads the captured changes: listens for the ids the capture trigger
/// notifies, fetches those outbox rows in the order they were committed and
/// hands each to the hub, one after another.
class ChangeFeed : public QObject {
    Q_OBJECT
public:
    explicit ChangeFeed(RealtimeContext &context, QObject *parent = nullptr);
    ~ChangeFeed() override;

    /// Opens the listening connection; false (and `error`) when it fails.
    bool start(QString *error);

private:
    void onNotification(const QString &channel, const QString &payload);
    QCoro::Task<> drain();
    QCoro::Task<QList<Change>> fetch(QList<qint64> ids);
    QCoro::Task<> prune();
    bool listen(QString *error);

    RealtimeContext &m_context;
    std::unique_ptr<db::PgConnection> m_listener;
    QList<qint64> m_pending;
    bool m_draining = false;
    QTimer m_upkeep;
};

} // namespace quenli::gateway::realtime
