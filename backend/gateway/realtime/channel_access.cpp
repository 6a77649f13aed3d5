/*
 * Settles what it can from the caller's role and the topic's name, and asks the database about
 * membership only for the reads that remain.
 */
#include "gateway/realtime/channel_access.h"

#include "gateway/db/transaction.h"

#include <QUuid>

namespace quenli::gateway::realtime {

ChannelAccess::ChannelAccess(db::DbPool &pool)
    : m_pool(pool)
{
}

// The second part must be a UUID; otherwise the null string makes mayRead refuse.
QString ChannelAccess::serverOf(const QString &name)
{
    const QStringList parts = name.split(u':');
    if (parts.size() < 2)
        return {};
    const QUuid server = QUuid::fromString(parts.at(1));
    return server.isNull() ? QString() : server.toString(QUuid::WithoutBraces);
}

QCoro::Task<bool> ChannelAccess::mayRead(Caller caller, QString name)
{
    if (caller.isServiceRole())
        co_return true;
    const QString server = serverOf(name);
    if (server.isEmpty() || caller.isAnon())
        co_return false;
    db::Transaction tx = co_await db::Transaction::begin(m_pool, caller);
    QList<db::PgParam> params { db::PgParam(server) };
    const db::PgResult result = co_await tx.exec(QByteArrayLiteral("select app.is_member($1::uuid)"), params);
    co_await tx.rollback();
    co_return result.rows() == 1 && result.value(0, 0) == "t";
}

QCoro::Task<bool> ChannelAccess::mayWrite(Caller caller, QString name, bool isPrivate)
{
    if (caller.isServiceRole())
        co_return true;
    // Has to come before the isPrivate test, which would let anyone send on a public panel topic.
    if (name.startsWith(u"panel:"))
        co_return false;
    if (!isPrivate)
        co_return true;
    // On other private channels whoever may read may also send.
    co_return co_await mayRead(std::move(caller), std::move(name));
}

} // namespace quenli::gateway::realtime
