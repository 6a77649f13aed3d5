#pragma once

#include "gateway/db/pg_connection.h"

#include <QCoroTask>

#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <coroutine>
#include <deque>

namespace quenli::gateway::db {

class DbPool;

/// A connection borrowed from the pool; returned (any open transaction
/// rolled back) when the lease goes. Move-only.
class DbLease {
public:
    DbLease() = default;
    DbLease(DbPool *pool, PgConnection *connection)
        : m_pool(pool)
        , m_connection(connection)
    {
    }
    DbLease(DbLease &&other) noexcept;
    DbLease &operator=(DbLease &&other) noexcept;
    DbLease(const DbLease &) = delete;
    DbLease &operator=(const DbLease &) = delete;
    ~DbLease();

    PgConnection *connection() const { return m_connection; }
    explicit operator bool() const { return m_connection != nullptr; }
    void release();

private:
    DbPool *m_pool = nullptr;
    PgConnection *m_connection = nullptr;
};

/// How long the pool waits between attempts to reach a database that is gone:
/// the first retry after `minMs`, doubling up to `maxMs`.
struct ReconnectDelays {
    int minMs = 100;
    int maxMs = 2000;
};

/// A fixed number of connections to one database, handed out in turn.
/// Callers that find none free wait in line, first come first served. A
/// connection whose link broke is opened again when next handed out; while
/// the database stays unreachable, attempts back off and acquire() fails at
/// once in between.
class DbPool : public QObject {
    Q_OBJECT
public:
    DbPool(QString url, int size, QObject *parent = nullptr);
    ~DbPool() override;

    /// Opens every connection; false (and `error`) when the first fails.
    bool open(QString *error = nullptr);
    const QString &url() const { return m_url; }
    void setReconnectDelays(ReconnectDelays delays) { m_delays = delays; }

    /// Waits for a free connection. Throws PgError (08006) when the database
    /// cannot be reached.
    [[nodiscard]] QCoro::Task<DbLease> acquire();

    /// How many callers wait for a connection.
    qsizetype waiting() const { return qsizetype(m_waiters.size()); }

private:
    friend class DbLease;
    class Waiter;

    void giveBack(PgConnection *connection);
    void resumeGranted();
    void revive(PgConnection *connection);

    QString m_url;
    int m_size;
    QList<PgConnection *> m_idle;
    std::deque<Waiter *> m_waiters; // in line for a connection
    std::deque<Waiter *> m_granted; // handed one, to be resumed on the next turn
    bool m_resumeQueued = false;
    ReconnectDelays m_delays;
    int m_backoffMs = 0;
    QElapsedTimer m_sinceFailure;
};

} // namespace quenli::gateway::db
