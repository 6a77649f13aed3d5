#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace quenli::testing {

class LocalBackend;

/// The outcome of one statement: the SQLSTATE and message of a failure, or the rows.
struct SqlResult {
    QString state;
    QString message;
    QList<QVariantList> rows;

    bool ok() const { return state.isEmpty(); }
    QVariant value(int row = 0, int column = 0) const;
    QString text(int row = 0, int column = 0) const { return value(row, column).toString(); }
};

struct Account {
    QString authId;
    QString userId;
    QString username;
};

/// Talks to the local cluster the way the gateway does: as the superuser, or
/// inside one transaction as role "authenticated" with a user's claims.
class SchemaDb {
public:
    SchemaDb(const LocalBackend &backend, const QString &connectionName, const QString &database = {});
    ~SchemaDb();
    SchemaDb(const SchemaDb &) = delete;
    SchemaDb &operator=(const SchemaDb &) = delete;

    bool isOpen() const;
    QString errorString() const;

    /// As the superuser; several statements are allowed when there are no binds.
    SqlResult admin(const QString &sql, const QVariantList &binds = {});
    /// As the signed-in user, one statement in its own transaction.
    SqlResult as(const Account &who, const QString &sql, const QVariantList &binds = {});
    /// As `as`, but the transaction stays open (holding its locks) until
    /// commit(); a failed statement ends it.
    SqlResult beginAs(const Account &who, const QString &sql, const QVariantList &binds = {});
    bool commit();

    /// Signs up a user with a fresh name built from prefix (a sign-up inserts
    /// into auth.users; the profile comes from the trigger).
    Account signUp(const QString &prefix = QStringLiteral("user"));

    /// A server owned by owner, with the owner as member, as the client creates it.
    QString createServer(const Account &owner, const QString &name = QStringLiteral("Server"));
    /// A text or voice channel in server, created by the superuser.
    QString createChannel(const QString &serverId, const QString &type = QStringLiteral("text"));
    /// Adds user to server directly (no invite), as a trusted write.
    QString addMember(const QString &serverId, const Account &user);
    /// A role on top of the server's role order.
    QString createRole(const QString &serverId, qint64 permissions);
    void assignRole(const QString &serverId, const Account &user, const QString &roleId);

private:
    SqlResult run(const QString &sql, const QVariantList &binds);

    QString m_connection;
    QSqlDatabase m_db;
    QString m_error;
    bool m_inTransaction = false;
};

} // namespace quenli::testing
