/*
 * Lets a test change the database directly, over a short-lived connection built from the backend's
 * URL.
 */
#pragma once

#include "support/backend_main.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUrl>

namespace quenli::testing {

/// Runs `statement` on the backend's database as its owner.
inline bool runSql(const QString &statement)
{
    const QUrl url(backend().dbUrl());
    const QString name = QStringLiteral("owner-sql");
    bool done = false;
    {
        // The query and this handle must be gone before removeDatabase(), which warns about a
        // connection still in use; the inner block ends them first.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(url.host());
        db.setPort(url.port());
        db.setUserName(url.userName());
        // The URL's path starts with a slash that is not part of the database name.
        db.setDatabaseName(url.path().mid(1));
        if (db.open()) {
            QSqlQuery query(db);
            done = query.exec(statement);
            if (!done)
                qWarning("%s", qPrintable(query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

} // namespace quenli::testing
