#include "gateway/db/db_pool.h"

#include "core/logging.h"

#include <algorithm>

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

/// One caller in line. Lives in the waiting coroutine's frame: when that
/// frame is destroyed while waiting, the waiter leaves the line, and a
/// connection it was handed but never took goes back to the pool.
class DbPool::Waiter {
public:
    explicit Waiter(DbPool *pool)
        : m_pool(pool)
    {
    }
    Waiter(const Waiter &) = delete;
    Waiter &operator=(const Waiter &) = delete;

    ~Waiter()
    {
        if (!m_pool)
            return;
        auto leave = [this](std::deque<Waiter *> &line) {
            line.erase(std::remove(line.begin(), line.end(), this), line.end());
        };
        leave(m_pool->m_waiters);
        leave(m_pool->m_granted);
        if (m_connection)
            m_pool->giveBack(std::exchange(m_connection, nullptr));
    }

    // What co_await sees: a copyable view of the waiter, which stays in the frame.
    struct Turn {
        Waiter &waiter;
        bool await_ready() { return waiter.takeIdle(); }
        void await_suspend(std::coroutine_handle<> handle)
        {
            waiter.m_handle = handle;
            waiter.m_pool->m_waiters.push_back(&waiter);
        }
        DbLease await_resume() { return DbLease(waiter.m_pool, std::exchange(waiter.m_connection, nullptr)); }
    };

private:
    friend class DbPool;

    // Nobody in line and a connection free: no need to wait.
    bool takeIdle()
    {
        if (!m_pool->m_waiters.empty() || m_pool->m_idle.isEmpty())
            return false;
        // The one given back last: its server process is the one most likely
        // still running and cached on a core, so a steady caller keeps one.
        m_connection = m_pool->m_idle.takeLast();
        return true;
    }

    DbPool *m_pool;
    PgConnection *m_connection = nullptr;
    std::coroutine_handle<> m_handle;
};

DbPool::DbPool(QString url, int size, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_size(size)
{
}

DbPool::~DbPool()
{
    // Frames still waiting outlive the pool only to be destroyed: they must
    // not reach back into it then.
    for (Waiter *waiter : m_waiters)
        waiter->m_pool = nullptr;
    for (Waiter *waiter : m_granted) {
        waiter->m_pool = nullptr;
        waiter->m_connection = nullptr;
    }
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
    // Named, so that a frame destroyed while waiting takes the waiter out of line.
    Waiter waiter(this);
    DbLease lease = co_await Waiter::Turn { waiter };
    if (!lease.connection()->isOpen())
        revive(lease.connection()); // throws when the database is still away; the lease goes back
    co_return lease;
}

void DbPool::revive(PgConnection *connection)
{
    if (m_backoffMs > 0 && m_sinceFailure.isValid() && m_sinceFailure.elapsed() < m_backoffMs)
        throw PgError(QStringLiteral("08006"), QStringLiteral("the database is unavailable"));
    QString error;
    if (connection->open(m_url, &error)) {
        if (m_backoffMs > 0)
            qCInfo(core::lcGatewayDb) << "reconnected to the database";
        m_backoffMs = 0;
        return;
    }
    if (m_backoffMs == 0)
        qCWarning(core::lcGatewayDb).noquote() << "cannot reach the database:" << error;
    m_backoffMs = m_backoffMs == 0 ? m_delays.minMs : std::min(m_backoffMs * 2, m_delays.maxMs);
    m_sinceFailure.start();
    throw PgError(QStringLiteral("08006"), QStringLiteral("the database is unavailable"), error);
}

void DbPool::giveBack(PgConnection *connection)
{
    connection->recover();
    if (m_waiters.empty()) {
        m_idle.append(connection);
        return;
    }
    // One connection wakes one waiter, on its own turn rather than inside the
    // releasing lease.
    Waiter *next = m_waiters.front();
    m_waiters.pop_front();
    next->m_connection = connection;
    m_granted.push_back(next);
    if (!m_resumeQueued) {
        m_resumeQueued = true;
        QMetaObject::invokeMethod(this, &DbPool::resumeGranted, Qt::QueuedConnection);
    }
}

void DbPool::resumeGranted()
{
    m_resumeQueued = false;
    while (!m_granted.empty()) {
        Waiter *waiter = m_granted.front();
        m_granted.pop_front();
        waiter->m_handle.resume();
    }
}

} // namespace quenli::gateway::db
