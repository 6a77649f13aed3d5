#pragma once

#include "gateway/db/db_pool.h"
#include "gateway/request_auth.h"

#include <QCoroTask>

namespace quenli::gateway::db {

/// One request's transaction, run as the caller's role with its claims set
/// for the transaction only (what auth.uid(), auth.role() and the policies
/// read). Rolled back unless committed.
///
///   auto tx = co_await db::Transaction::begin(pool, caller);
///   const db::PgResult rows = co_await tx.exec("select ... where id = $1", {id});
///   co_await tx.commit();
class Transaction {
public:
    Transaction() = default;
    Transaction(Transaction &&) noexcept = default;
    Transaction &operator=(Transaction &&) noexcept = default;

    [[nodiscard]] static QCoro::Task<Transaction> begin(DbPool &pool, const Caller &caller);

    /// Runs one statement as `caller` in a transaction of its own and
    /// commits it, all sent in one round trip. Throws PgError when it fails
    /// (nothing is committed then).
    [[nodiscard]] static QCoro::Task<PgResult> runAlone(
        DbPool &pool, const Caller &caller, QByteArray sql, QList<PgParam> params);

    /// As the connecting superuser, for the gateway's own bookkeeping (auth
    /// tables, storage rows before a policy check). Never for a request's SQL.
    [[nodiscard]] static QCoro::Task<Transaction> beginPrivileged(DbPool &pool);

    [[nodiscard]] QCoro::Task<PgResult> exec(QByteArray sql, QList<PgParam> params = {});
    [[nodiscard]] QCoro::Task<> commit();
    [[nodiscard]] QCoro::Task<> rollback();

    PgConnection *connection() const { return m_lease.connection(); }
    bool isOpen() const { return m_open; }

private:
    DbLease m_lease;
    bool m_open = false;
};

} // namespace quenli::gateway::db
