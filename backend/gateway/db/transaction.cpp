#include "gateway/db/transaction.h"

#include <QJsonDocument>

namespace quenli::gateway::db {

QCoro::Task<Transaction> Transaction::begin(DbPool &pool, const Caller &caller)
{
    Transaction tx = co_await beginPrivileged(pool);
    const QByteArray claims = QJsonDocument(caller.claims).toJson(QJsonDocument::Compact);
    // Built outside the co_await: GCC mishandles braced lists inside one.
    QList<PgParam> settings;
    settings << PgParam(claims) << PgParam(caller.userId()) << PgParam(caller.role);
    co_await tx.exec(
        QByteArray("select set_config('request.jwt.claims', $1, true), set_config('request.jwt.claim.sub', $2, true),"
                   " set_config('request.jwt.claim.role', $3, true), set_config('role', $3, true)"),
        settings);
    co_return tx;
}

QCoro::Task<Transaction> Transaction::beginPrivileged(DbPool &pool)
{
    Transaction tx;
    tx.m_lease = co_await pool.acquire();
    co_await tx.m_lease.connection()->exec(QByteArray("begin"));
    tx.m_open = true;
    co_return tx;
}

QCoro::Task<PgResult> Transaction::exec(QByteArray sql, QList<PgParam> params)
{
    co_return co_await m_lease.connection()->exec(std::move(sql), std::move(params));
}

QCoro::Task<> Transaction::commit()
{
    m_open = false;
    co_await m_lease.connection()->exec(QByteArray("commit"));
    m_lease.release();
}

QCoro::Task<> Transaction::rollback()
{
    m_open = false;
    co_await m_lease.connection()->exec(QByteArray("rollback"));
    m_lease.release();
}

} // namespace quenli::gateway::db
