/*
 * Gives the schema tests one database connection on which they run SQL either as the connection's
 * own user or as a signed-up account. Every statement goes through run(), which returns rows or an
 * error state instead of throwing. To act as an account, beginAs() opens a transaction and sets
 * the role and claims inside it, and commit() ends it. The helpers below build on these to create
 * accounts, servers, channels and roles.
 */
#include "schema_db.h"

#include "support/local_backend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

namespace quenli::testing {

// A position past the end gives an invalid QVariant, so the result of a statement that failed or
// found nothing can still be read.
QVariant SqlResult::value(int row, int column) const
{
    if (row >= rows.size() || column >= rows.at(row).size())
        return {};
    return rows.at(row).at(column);
}

// The connection name has to be unique, since Qt replaces a connection that has the same name.
// Without a database name the path of the URL is used: "/postgres" becomes "postgres". A failed
// open is kept in m_error.
SchemaDb::SchemaDb(const LocalBackend &backend, const QString &connectionName, const QString &database)
    : m_connection(connectionName)
{
    const QUrl url(backend.dbUrl());
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
    m_db.setHostName(url.host());
    m_db.setPort(url.port());
    m_db.setUserName(url.userName());
    m_db.setDatabaseName(database.isEmpty() ? url.path().mid(1) : database);
    if (!m_db.open())
        m_error = m_db.lastError().text();
}

SchemaDb::~SchemaDb()
{
    m_db.close();
    // The handle has to let go of the connection before removeDatabase(), or Qt warns that it is
    // still in use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

bool SchemaDb::isOpen() const
{
    return m_db.isOpen();
}

QString SchemaDb::errorString() const
{
    return m_error;
}

SqlResult SchemaDb::run(const QString &sql, const QVariantList &binds)
{
    SqlResult result;
    QSqlQuery query(m_db);
    bool ok = false;
    // Without binds the text goes to the server as it is, so a '?' in it is not taken as a
    // placeholder.
    if (binds.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        for (const QVariant &bind : binds)
            query.addBindValue(bind);
        ok = ok && query.exec();
    }
    if (!ok) {
        // The SQLSTATE, such as 42501 for missing privileges, which tests can compare without
        // depending on the wording of the message.
        result.state = query.lastError().nativeErrorCode();
        if (result.state.isEmpty())
            result.state = QStringLiteral("unknown");
        // The driver gives the whole report; keep the primary message.
        result.message = query.lastError().databaseText().section(QLatin1Char('\n'), 0, 0);
        if (result.message.startsWith(QLatin1String("ERROR:")))
            result.message = result.message.mid(6).trimmed();
        // End the failed transaction while the statement still exists, so that
        // freeing it does not run inside an aborted transaction.
        if (m_inTransaction) {
            m_db.rollback();
            m_inTransaction = false;
        }
        return result;
    }
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        result.rows << row;
    }
    return result;
}

SqlResult SchemaDb::admin(const QString &sql, const QVariantList &binds)
{
    return run(sql, binds);
}

SqlResult SchemaDb::as(const Account &who, const QString &sql, const QVariantList &binds)
{
    // After a failure run() has already rolled back, and commit() then does nothing.
    SqlResult result = beginAs(who, sql, binds);
    commit();
    return result;
}

// Leaves the transaction open on success, so the caller can run more as this account until
// commit(). Role and claims are set for this transaction only, and the connection is its own user
// again once it ends.
SqlResult SchemaDb::beginAs(const Account &who, const QString &sql, const QVariantList &binds)
{
    const QJsonObject claims { { QStringLiteral("sub"), who.authId },
        { QStringLiteral("role"), QStringLiteral("authenticated") } };
    m_inTransaction = m_db.transaction();
    run(QStringLiteral("set local role authenticated"), {});
    run(QStringLiteral("select set_config('request.jwt.claims', ?, true)"),
        { QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact)) });
    return run(sql, binds);
}

bool SchemaDb::commit()
{
    if (!m_inTransaction)
        return false;
    m_inTransaction = false;
    return m_db.commit();
}

Account SchemaDb::signUp(const QString &prefix)
{
    // Only the auth row is inserted here; the public user is then looked up by its auth id. The
    // prefix "Ann" gives "Ann_1" on the first call, with the email in lower case.
    Account account;
    // User names are unique in the whole cluster, across test classes.
    static int counter = 0;
    account.username = QStringLiteral("%1_%2").arg(prefix).arg(++counter);
    const SqlResult created
        = run(QStringLiteral("insert into auth.users (email, raw_user_meta_data) "
                             "values (? || '@example.test', jsonb_build_object('username', ?::text)) returning id"),
            { account.username.toLower(), account.username });
    account.authId = created.text();
    account.userId = run(QStringLiteral("select id from public.users where auth_id = ?"), { account.authId }).text();
    return account;
}

QString SchemaDb::createServer(const Account &owner, const QString &name)
{
    // Both inserts run as the owner, so the schema's policies apply to them, each in its own
    // transaction.
    QString id = as(owner, QStringLiteral("insert into servers (name, owner_id) values (?, ?) returning id"),
        { name, owner.userId })
                     .text();
    as(owner, QStringLiteral("insert into server_members (server_id, user_id) values (?, ?)"), { id, owner.userId });
    return id;
}

QString SchemaDb::createChannel(const QString &serverId, const QString &type)
{
    return run(QStringLiteral("insert into channels (server_id, name, type) values (?, 'channel', ?) returning id"),
        { serverId, type })
        .text();
}

QString SchemaDb::addMember(const QString &serverId, const Account &user)
{
    return run(QStringLiteral("insert into server_members (server_id, user_id) values (?, ?) returning id"),
        { serverId, user.userId })
        .text();
}

// The last entry of role_order is the top: [default, new, mod] becomes [default, mod, new].
QString SchemaDb::createRole(const QString &serverId, qint64 permissions)
{
    QString id = run(QStringLiteral("insert into server_roles (server_id, name, permissions) "
                                    "values (?, 'role', ?) returning id"),
        { serverId, permissions })
                     .text();
    // New roles are listed just above the default one; this one goes on top.
    run(QStringLiteral("update servers set role_order = array_remove(role_order, ?::uuid) || ?::uuid where id = ?"),
        { id, id, serverId });
    return id;
}

void SchemaDb::assignRole(const QString &serverId, const Account &user, const QString &roleId)
{
    // The member row is found by the select, so nothing is inserted, and no error raised, if the
    // user is not in the server.
    run(QStringLiteral("insert into member_roles (member_id, role_id) "
                       "select id, ? from server_members where server_id = ? and user_id = ?"),
        { roleId, serverId, user.userId });
}

} // namespace quenli::testing
