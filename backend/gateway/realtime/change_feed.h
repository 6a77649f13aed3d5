#pragma once

#include "gateway/realtime/change.h"
#include "gateway/realtime/change_delivery.h"
#include "gateway/realtime/realtime_context.h"

#include <QCoroTask>

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>
#include <optional>

namespace quenli::gateway::db {
class PgConnection;
class PgError;
} // namespace quenli::gateway::db

namespace quenli::gateway::realtime {

/// Reads the captured changes: listens for the capture trigger's
/// notifications, which carry the changed row when it is small enough and its
/// outbox id otherwise, reads the rest from the outbox and hands the changes
/// to the hub in the order they were committed, a few checked at once.
///
/// When the listening connection breaks it comes back at once (then with
/// back-off), and the outbox is read again from the last change handed on,
/// so a database restart loses nothing. Changes that cannot be read again
/// end the channels that follow changes with an error: their clients rejoin
/// and catch up.
class ChangeFeed : public QObject {
    Q_OBJECT
public:
    explicit ChangeFeed(RealtimeContext &context, QObject *parent = nullptr);
    ~ChangeFeed() override;

    /// Opens the listening connection; false (and `error`) when it fails.
    bool start(QString *error);

    /// The last outbox id handed on (or passed over with nobody following).
    qint64 lastId() const { return m_lastId; }

private:
    /// A change as the capture trigger wrote it.
    struct Captured {
        qint64 id = 0;
        bool carried = false; // false: only the id is known, the row is in the outbox
        QString schema;
        QString table;
        QString type;
        QJsonObject record;
        std::optional<QJsonObject> oldRow;
        QString commitTimestamp;
    };

    void onNotification(const QString &channel, const QString &payload);
    void onLost();
    void reconnect();
    bool listen(QString *error);
    void scheduleReplay();
    int nextDelay(int &backoffMs) const;
    [[nodiscard]] QCoro::Task<> replay();
    [[nodiscard]] QCoro::Task<> drain();
    /// Hands `changes` on; false when a failure left them to a replay.
    [[nodiscard]] QCoro::Task<bool> deliverInOrder(QList<Change> changes);
    /// The outbox rows of `ids`, by id.
    [[nodiscard]] QCoro::Task<QHash<qint64, Captured>> fetch(QList<qint64> ids);
    /// Nothing when its table left the publication.
    [[nodiscard]] QCoro::Task<std::optional<Change>> changeOf(const Captured &captured);
    [[nodiscard]] QCoro::Task<> prune();
    /// After a failure: true when it is worth reading the outbox again later;
    /// otherwise the changes are given up and their channels told.
    bool retryable(const db::PgError &failure);

    RealtimeContext &m_context;
    std::unique_ptr<db::PgConnection> m_listener;
    QList<Captured> m_pending;
    qint64 m_lastId = 0;
    /// The channels a change reached before a failure left it to the
    /// replay, which sends it to the others alone.
    struct SentBeforeReplay {
        qint64 id = 0;
        QSet<const Channel *> channels;
        QList<std::shared_ptr<Channel>> held; // keeps the addresses from being reused
    };
    SentBeforeReplay m_sentBeforeReplay;
    bool m_draining = false;
    bool m_needsReplay = false;
    bool m_replaying = false;
    bool m_replayAgain = false;
    int m_reconnectBackoffMs = 0;
    int m_replayBackoffMs = 0;
    QTimer m_reconnect;
    QTimer m_replay;
    QTimer m_upkeep;
};

} // namespace quenli::gateway::realtime
