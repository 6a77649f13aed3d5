/*
 * Runs SQL on a leased pool connection that stays with one transaction. begin() and runAlone()
 * send BEGIN and the caller's settings ahead of any other statement, in one pipeline;
 * beginPrivileged() sends BEGIN alone and keeps the connection's own role. commit() and rollback()
 * give the lease back once the server has answered.
 */
#include "gateway/db/transaction.h"

#include <QJsonDocument>

namespace quenli::gateway::db {

namespace {

// What auth.uid(), auth.role() and the policies read, and the role, for the
// transaction only.
PgStatement actAs(const Caller &caller)
{
    const QByteArray claims
        = caller.claimsText.isEmpty() ? QJsonDocument(caller.claims).toJson(QJsonDocument::Compact) : caller.claimsText;
    QList<PgParam> settings;
    settings << PgParam(claims) << PgParam(caller.userId()) << PgParam(caller.role);
    // The last argument, true, ends each setting with the transaction, so the next user of the
    // pooled connection does not inherit the role. It has to come after BEGIN: outside a
    // transaction block the settings would be gone before the next statement.
    return { QByteArray("select set_config('request.jwt.claims', $1, true), set_config('request.jwt.claim.sub', $2, "
                        "true), set_config('request.jwt.claim.role', $3, true), set_config('role', $3, true)"),
        settings };
}

} // namespace

QCoro::Task<Transaction> Transaction::begin(DbPool &pool, const Caller &caller)
{
    Transaction tx;
    tx.m_lease = co_await pool.acquire();
    QList<PgStatement> statements { { QByteArray("begin"), {} }, actAs(caller) };
    tx.m_open = true;
    co_await tx.m_lease.connection()->execPipeline(std::move(statements));
    co_return tx;
}

QCoro::Task<PgResult> Transaction::runAlone(DbPool &pool, const Caller &caller, QByteArray sql, QList<PgParam> params)
{
    DbLease lease = co_await pool.acquire();
    QList<PgStatement> statements { { QByteArray("begin"), {} }, actAs(caller), { std::move(sql), std::move(params) },
        { QByteArray("commit"), {} } };
    // A failure leaves the transaction failed; the lease rolls it back.
    const QList<PgResult> results = co_await lease.connection()->execPipeline(std::move(statements));
    // Results come in the order sent: 0 is BEGIN, 1 the settings, 2 the caller's statement, 3
    // COMMIT.
    co_return results.at(2);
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
    // Cleared before the wait, so isOpen() is false even when COMMIT throws; release() is then not
    // reached and the lease stays with this object.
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
