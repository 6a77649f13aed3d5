/*
 * Creates and starts a PostgreSQL server with its command-line tools, then feeds it SQL through
 * libpq. The constructor does the whole start-up and stops at the first failure, leaving a message
 * in m_error and m_running false, so callers check isRunning() before they use dbUrl() or apply().
 * The tools go through run(), which switches user when the process is root.
 */
#include "pg_cluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <libpq-fe.h>

#include <pwd.h>
#include <unistd.h>

namespace quenli::testing {

namespace {

QString binary(const QString &name)
{
    // Without the packaged path the bare name is returned, which leaves the lookup to PATH.
    const QString packaged = QStringLiteral("/usr/lib/postgresql/15/bin/") + name;
    return QFileInfo::exists(packaged) ? packaged : name;
}

quint16 freePort()
{
    // The probe closes when it goes out of scope, which frees the port for the server to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

PgCluster::PgCluster()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString data = m_dir.filePath(QStringLiteral("data"));
    if (geteuid() == 0) {
        // initdb refuses root: the cluster belongs to the postgres user.
        const passwd *user = getpwnam("postgres");
        if (!user) {
            m_error = QStringLiteral("running as root without a postgres user");
            return;
        }
        // A QTemporaryDir is open to its owner only, so postgres could not create the data folder
        // inside it without owning it.
        if (chown(QFile::encodeName(m_dir.path()).constData(), user->pw_uid, user->pw_gid) != 0) {
            m_error = QStringLiteral("cannot hand the folder to postgres");
            return;
        }
    }
    m_port = freePort();
    if (!run(binary(QStringLiteral("initdb")),
            { QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
                QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                QStringLiteral("--no-locale") }))
        return;
    const QString options
        = QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -c fsync=off -c unix_socket_directories=%2")
              .arg(m_port)
              .arg(m_dir.path());
    // With -w, pg_ctl returns once the server accepts connections, so m_running also means that
    // dbUrl() can be used.
    if (!run(binary(QStringLiteral("pg_ctl")),
            { QStringLiteral("-D"), data, QStringLiteral("-o"), options, QStringLiteral("-l"),
                m_dir.filePath(QStringLiteral("postgres.log")), QStringLiteral("-w"), QStringLiteral("start") }))
        return;
    m_running = true;
}

PgCluster::~PgCluster()
{
    // This runs before m_dir is destroyed, so the server stops while its files still exist.
    // Immediate mode skips the final checkpoint, which data about to be deleted does not need.
    if (m_running)
        run(binary(QStringLiteral("pg_ctl")),
            { QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                QStringLiteral("immediate"), QStringLiteral("stop") });
}

bool PgCluster::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    if (geteuid() == 0)
        process.start(QStringLiteral("runuser"),
            QStringList { QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program }
                + arguments);
    else
        process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        m_error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

QString PgCluster::dbUrl() const
{
    return QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres").arg(m_port);
}

bool PgCluster::apply(const QString &sql, QString *error) const
{
    PGconn *conn = PQconnectdb(dbUrl().toUtf8().constData());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PQclear(PQexec(conn, "set client_min_messages = warning"));
        // A script without transaction commands of its own runs as one transaction. PQexec stops
        // at the first error and returns the last result, so one status covers the script.
        PGresult *result = PQexec(conn, sql.toUtf8().constData());
        ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
    }
    if (!ok && error)
        *error = QString::fromUtf8(PQerrorMessage(conn));
    PQfinish(conn);
    return ok;
}

bool PgCluster::applyFile(const QString &path, QString *error) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    return apply(QString::fromUtf8(file.readAll()), error);
}

} // namespace quenli::testing
