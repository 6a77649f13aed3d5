#include "gateway/db/pg_connection.h"

#include "core/logging.h"

#include <QCoroSignal>
#include <QSocketNotifier>

#include <libpq-fe.h>

#include <vector>

namespace quenli::gateway::db {

namespace {

QString field(const PGresult *result, int code)
{
    const char *value = PQresultErrorField(result, code);
    return value ? QString::fromUtf8(value) : QString();
}

void logNotice(void *, const char *message)
{
    qCDebug(core::lcGatewayDb).noquote() << QString::fromUtf8(message).trimmed();
}

} // namespace

PgConnection::PgConnection(QObject *parent)
    : QObject(parent)
{
}

PgConnection::~PgConnection()
{
    m_notifier.reset();
    if (m_conn)
        PQfinish(m_conn);
}

bool PgConnection::open(const QString &url, QString *error)
{
    m_notifier.reset();
    if (m_conn)
        PQfinish(m_conn);
    m_conn = PQconnectdb(url.toUtf8().constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        if (error)
            *error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        return false;
    }
    PQsetNoticeProcessor(m_conn, &logNotice, nullptr);
    // Text always travels as UTF-8, and times come back in UTC as a hosted project sends them.
    PQsetClientEncoding(m_conn, "UTF8");
    PQclear(PQexec(m_conn, "set time zone 'UTC'"));
    m_lost = false;
    m_notifier = std::make_unique<QSocketNotifier>(PQsocket(m_conn), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PgConnection::onReadable);
    return true;
}

bool PgConnection::isOpen() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

bool PgConnection::inTransaction() const
{
    return m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

PgError PgConnection::connectionError(const char *what) const
{
    const QString detail = m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : QString();
    return PgError(QStringLiteral("08006"), QString::fromLatin1(what), detail);
}

QCoro::Task<PgResult> PgConnection::exec(QByteArray sql, QList<PgParam> params)
{
    if (!isOpen())
        throw connectionError("database connection is not open");
    if (m_busy)
        throw PgError(QStringLiteral("55000"), QStringLiteral("database connection is busy"));

    if (!send(sql, params)) {
        const PgError error = connectionError("could not send the statement");
        noteLost();
        throw error;
    }

    m_busy = true;
    PGresult *last = nullptr;
    PGresult *failure = nullptr;
    for (;;) {
        if (!PQconsumeInput(m_conn)) {
            m_busy = false;
            PQclear(last);
            PQclear(failure);
            const PgError error = connectionError("database connection lost");
            noteLost();
            throw error;
        }
        bool done = false;
        while (!PQisBusy(m_conn)) {
            PGresult *result = PQgetResult(m_conn);
            if (!result) {
                done = true;
                break;
            }
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE) {
                PQclear(failure);
                failure = result;
            } else {
                PQclear(last);
                last = result;
            }
        }
        if (done)
            break;
        co_await qCoro(this, &PgConnection::readable);
    }
    m_busy = false;
    drainNotifications();
    if (failure) {
        PQclear(last);
        PgError error(field(failure, PG_DIAG_SQLSTATE), field(failure, PG_DIAG_MESSAGE_PRIMARY),
            field(failure, PG_DIAG_MESSAGE_DETAIL), field(failure, PG_DIAG_MESSAGE_HINT));
        PQclear(failure);
        throw error;
    }
    co_return PgResult(last);
}

bool PgConnection::send(const QByteArray &sql, const QList<PgParam> &params)
{
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;
    for (const PgParam &param : params) {
        values.push_back(param.value ? param.value->constData() : nullptr);
        lengths.push_back(param.value ? int(param.value->size()) : 0);
        formats.push_back(param.binary ? 1 : 0);
        types.push_back(param.type);
    }
    return PQsendQueryParams(m_conn, sql.constData(), int(params.size()), types.data(), values.data(), lengths.data(),
               formats.data(), 0)
        != 0;
}

QCoro::Task<QList<PgResult>> PgConnection::execPipeline(QList<PgStatement> statements)
{
    if (!isOpen())
        throw connectionError("database connection is not open");
    if (m_busy)
        throw PgError(QStringLiteral("55000"), QStringLiteral("database connection is busy"));
    if (!PQenterPipelineMode(m_conn))
        throw connectionError("could not start a pipeline");
    bool sent = true;
    for (const PgStatement &statement : std::as_const(statements))
        sent = sent && send(statement.sql, statement.params);
    // The sync ends the pipeline and sends it all.
    if (!sent || !PQpipelineSync(m_conn)) {
        const PgError error = connectionError("could not send the statements");
        noteLost();
        throw error;
    }

    m_busy = true;
    std::vector<PGresult *> results(size_t(statements.size()), nullptr);
    std::vector<bool> answered(size_t(statements.size()), false);
    PGresult *failure = nullptr;
    size_t current = 0;
    bool synced = false;
    const auto clear = [&] {
        for (PGresult *result : results)
            PQclear(result);
        PQclear(failure);
    };
    while (!synced) {
        if (!PQconsumeInput(m_conn)) {
            m_busy = false;
            clear();
            const PgError error = connectionError("database connection lost");
            noteLost();
            throw error;
        }
        while (!synced && !PQisBusy(m_conn)) {
            PGresult *result = PQgetResult(m_conn);
            if (!result) {
                // The end of one statement's results.
                if (current < answered.size() && answered[current])
                    ++current;
                continue;
            }
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_PIPELINE_SYNC) {
                synced = true;
                PQclear(result);
                continue;
            }
            if (current < answered.size())
                answered[current] = true;
            if ((status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE) && !failure) {
                failure = result;
            } else if (status == PGRES_PIPELINE_ABORTED || status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE
                || current >= results.size()) {
                PQclear(result);
            } else {
                PQclear(results[current]);
                results[current] = result;
            }
        }
        if (!synced)
            co_await qCoro(this, &PgConnection::readable);
    }
    PQexitPipelineMode(m_conn);
    m_busy = false;
    drainNotifications();
    if (failure) {
        PgError error(field(failure, PG_DIAG_SQLSTATE), field(failure, PG_DIAG_MESSAGE_PRIMARY),
            field(failure, PG_DIAG_MESSAGE_DETAIL), field(failure, PG_DIAG_MESSAGE_HINT));
        clear();
        throw error;
    }
    QList<PgResult> answers;
    for (PGresult *result : results)
        answers.append(PgResult(result));
    co_return answers;
}

void PgConnection::onReadable()
{
    Q_EMIT readable();
    if (m_busy || !m_conn)
        return; // exec() reads its own results
    if (!PQconsumeInput(m_conn)) {
        qCWarning(core::lcGatewayDb).noquote() << "database connection lost:" << connectionError("").detail();
        noteLost();
        return;
    }
    drainNotifications();
}

void PgConnection::noteLost()
{
    if (!m_conn || PQstatus(m_conn) == CONNECTION_OK || m_lost)
        return;
    m_lost = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
    emit lost();
}

std::optional<PgResult> PgConnection::run(const QByteArray &sql, QString *error)
{
    if (!isOpen() || m_busy) {
        if (error)
            *error = QStringLiteral("database connection is not ready");
        return std::nullopt;
    }
    PGresult *result = PQexec(m_conn, sql.constData());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        if (error)
            *error = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn)).trimmed();
        PQclear(result);
        noteLost();
        return std::nullopt;
    }
    drainNotifications();
    return PgResult(result);
}

void PgConnection::drainNotifications()
{
    while (PGnotify *notify = PQnotifies(m_conn)) {
        const QString channel = QString::fromUtf8(notify->relname);
        const QString payload = QString::fromUtf8(notify->extra);
        PQfreemem(notify);
        emit notification(channel, payload);
    }
}

void PgConnection::recover()
{
    if (!isOpen())
        return;
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PQclear(PQexec(m_conn, "rollback"));
}

} // namespace quenli::gateway::db
