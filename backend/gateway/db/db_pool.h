#pragma once

#include "gateway/db/pg_connection.h"

#include <QCoroTask>

#include <QList>
#include <QObject>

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

/// A fixed number of connections to one database, handed out in turn.
class DbPool : public QObject {
    Q_OBJECT
public:
    DbPool(QString url, int size, QObject *parent = nullptr);

    /// Opens every connection; false (and `error`) when the first fails.
    bool open(QString *error = nullptr);
    const QString &url() const { return m_url; }

    /// Waits for a free connection.
    QCoro::Task<DbLease> acquire();

signals:
    void connectionReturned();

private:
    friend class DbLease;
    void giveBack(PgConnection *connection);

    QString m_url;
    int m_size;
    QList<PgConnection *> m_idle;
};

} // namespace quenli::gateway::db
