#include "gateway/db/db_pool.h"

#include <QCoroSignal>

namespace quenli::gateway::db {

DbLease::DbLease(DbLease &&other) noexcept
    : m_pool(std::exchange(other.m_pool, nullptr))
    , m_connection(std::exchange(other.m_connection, nullptr))
{
}

DbLease &DbLease::operator=(DbLease &&other) noexcept
{
    if (this != &other) {
        release();
        m_pool = std::exchange(other.m_pool, nullptr);
        m_connection = std::exchange(other.m_connection, nullptr);
    }
    return *this;
}

DbLease::~DbLease()
{
    release();
}

void DbLease::release()
{
    if (m_pool && m_connection)
        m_pool->giveBack(m_connection);
    m_pool = nullptr;
    m_connection = nullptr;
}

DbPool::DbPool(QString url, int size, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_size(size)
{
}

bool DbPool::open(QString *error)
{
    for (int i = 0; i < m_size; ++i) {
        auto *connection = new PgConnection(this);
        if (!connection->open(m_url, error)) {
            delete connection;
            return false;
        }
        m_idle.append(connection);
    }
    return true;
}

QCoro::Task<DbLease> DbPool::acquire()
{
    while (m_idle.isEmpty())
        co_await qCoro(this, &DbPool::connectionReturned);
    co_return DbLease(this, m_idle.takeFirst());
}

void DbPool::giveBack(PgConnection *connection)
{
    connection->recover();
    m_idle.append(connection);
    // Queued: waiters resume on their own turn, not inside the releasing lease.
    QMetaObject::invokeMethod(this, &DbPool::connectionReturned, Qt::QueuedConnection);
}

} // namespace quenli::gateway::db
