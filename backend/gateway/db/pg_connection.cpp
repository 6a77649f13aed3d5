/*
 * Runs statements on one libpq connection without blocking the Qt event loop while the server
 * works. A statement is sent, marks the connection busy, then alternates between taking the
 * results libpq has ready and suspending until the socket has more; the socket notifier resumes it
 * through m_reader. With no statement running, the same notifier picks up notifications and
 * notices a broken link. A lost link is announced once and stays lost until open() succeeds again.
 * Opening, run() and recover() block instead.
 */
#include "gateway/db/pg_connection.h"

#include "core/logging.h"

#include <QPointer>
#include <QSocketNotifier>

#include <libpq-fe.h>

#include <utility>
#include <vector>

namespace quenli::gateway::db {

namespace {

/// Results a statement has collected so far: freed when it ends early, also
/// when its coroutine is destroyed while it waits for the socket.
struct HeldResults {
    explicit HeldResults(size_t count)
        : results(count, nullptr)
    {
    }
    // A copy would free the same results a second time.
    HeldResults(const HeldResults &) = delete;
    HeldResults &operator=(const HeldResults &) = delete;
    ~HeldResults() { clear(); }
    void clear()
    {
        // PQclear accepts null, and the exchange leaves null behind, so clear() can run again
        // without harm.
        for (PGresult *&result : results)
            PQclear(std::exchange(result, nullptr));
        PQclear(std::exchange(failure, nullptr));
    }

    std::vector<PGresult *> results;
    PGresult *failure = nullptr;
};

// Gives a null string when the server sent no such field, as is common for detail and hint.
QString field(const PGresult *result, int code)
{
    const char *value = PQresultErrorField(result, code);
    return value ? QString::fromUtf8(value) : QString();
}

void logNotice(void *, const char *message)
{
    qCDebug(core::lcGatewayDb).noquote() << QString::fromUtf8(message).trimmed();
}

// The parallel arrays libpq expects. The values are pointers into the caller's parameters, so this
// must not outlive them; libpq copies the bytes during the send call, so it need not live longer
// than that.
struct Params {
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;

    explicit Params(const QList<PgParam> &params)
    {
        for (const PgParam &param : params) {
            // A null pointer is how libpq is told of an SQL NULL.
            values.push_back(param.value ? param.value->constData() : nullptr);
            lengths.push_back(param.value ? int(param.value->size()) : 0);
            formats.push_back(param.binary ? 1 : 0);
            types.push_back(param.type);
        }
    }
    int count() const { return int(values.size()); }
};

QList<unsigned int> typesOf(const PgStatement &statement)
{
    QList<unsigned int> types;
    for (const PgParam &param : statement.params)
        types.append(param.type);
    return types;
}

} // namespace

/// Waits for the socket to have data. Resumed straight from the notifier: a
/// queued resume would cost another turn of the event loop for every answer.
class PgConnection::Readable {
public:
    explicit Readable(PgConnection &connection)
        : m_connection(&connection)
    {
    }
    // A frame destroyed while it waits must not be resumed.
    ~Readable()
    {
        // Clears only its own handle. After a normal resume onReadable() has already emptied
        // m_reader, and a later wait may have stored another one there.
        if (m_connection && m_handle && m_connection->m_reader == m_handle)
            m_connection->m_reader = {};
    }
    // Suspends without checking, because callers come here only after PQisBusy said that more
    // input is needed.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_connection->m_reader = handle;
    }
    void await_resume() const noexcept { }

private:
    // Becomes null if the connection is deleted while the frame still waits, so the destructor
    // does not reach into it.
    QPointer<PgConnection> m_connection;
    std::coroutine_handle<> m_handle;
};

PgConnection::PgConnection(QObject *parent)
    : QObject(parent)
{
}

PgConnection::~PgConnection()
{
    // Goes first, since PQfinish closes the socket the notifier watches.
    m_notifier.reset();
    if (m_conn)
        PQfinish(m_conn);
}

bool PgConnection::open(const QString &url, QString *error)
{
    // This may run inside the old notifier's own signal (a statement that
    // found the link broken, and the next one it ran).
    if (m_notifier) {
        // Disabled now because PQfinish below closes its socket, but deleted later because its
        // signal may still be on the stack.
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
    // Prepared statements belong to a server session; the new one knows none of the old names.
    m_prepared.clear();
    if (m_conn)
        PQfinish(m_conn);
    m_conn = PQconnectdb(url.toUtf8().constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        if (error)
            *error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        // libpq hands back a connection object even on failure, and it must be freed. The null
        // left in m_conn makes isOpen() false.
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
    // This is what libpq last learned, not a probe: a link that broke silently still counts as
    // open until a read or send fails.
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

bool PgConnection::inTransaction() const
{
    // Anything but idle counts, including a failed transaction and a command still running.
    return m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

PgError PgConnection::connectionError(const char *what) const
{
    const QString detail = m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : QString();
    return PgError(QStringLiteral("08006"), QString::fromLatin1(what), detail);
}

// The arguments are taken by value because the coroutine can outlive the caller's own copies while
// it is suspended.
QCoro::Task<PgResult> PgConnection::exec(QByteArray sql, QList<PgParam> params)
{
    if (!isOpen())
        throw connectionError("database connection is not open");
    if (m_busy)
        throw PgError(QStringLiteral("55000"), QStringLiteral("database connection is busy"));

    if (!send(sql, params)) {
        // Built before noteLost(), because a slot on lost() might open the connection again and
        // replace libpq's error text.
        const PgError error = connectionError("could not send the statement");
        noteLost();
        throw error;
    }

    m_busy = true;
    // Owns the results from here on, so every throw below, and destruction of a suspended frame,
    // frees them.
    HeldResults held(1);
    PGresult *&last = held.results[0];
    PGresult *&failure = held.failure;
    // Nothing has come yet right after the send: reading first would only
    // cost a call that finds the socket empty.
    bool sentJustNow = true;
    for (;;) {
        if (!std::exchange(sentJustNow, false) && !PQconsumeInput(m_conn)) {
            // Cleared before lost() is emitted, so that a slot does not find the connection still
            // busy.
            m_busy = false;
            const PgError error = connectionError("database connection lost");
            noteLost();
            throw error;
        }
        bool done = false;
        // PQgetResult would block while libpq is busy, so it is called only when a result, or the
        // closing null, is ready.
        while (!PQisBusy(m_conn)) {
            PGresult *result = PQgetResult(m_conn);
            if (!result) {
                done = true;
                break;
            }
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE) {
                PQclear(failure);
                // Kept instead of thrown at once: libpq takes no new statement until this one has
                // been read to its closing null.
                failure = result;
            } else {
                PQclear(last);
                last = result;
            }
        }
        if (done)
            break;
        co_await Readable(*this);
    }
    m_busy = false;
    // Reading the answer may have brought notifications along. Those bytes have left the socket,
    // so the notifier would not fire for them again.
    drainNotifications();
    if (failure) {
        PgError error(field(failure, PG_DIAG_SQLSTATE), field(failure, PG_DIAG_MESSAGE_PRIMARY),
            field(failure, PG_DIAG_MESSAGE_DETAIL), field(failure, PG_DIAG_MESSAGE_HINT));
        throw error;
    }
    // Ownership moves to the PgResult; the null left behind keeps `held` from freeing it.
    co_return PgResult(std::exchange(last, nullptr));
}

// The last argument, 0, asks for results as text. False means libpq could not take the statement.
bool PgConnection::send(const QByteArray &sql, const QList<PgParam> &params)
{
    const Params bound(params);
    return PQsendQueryParams(m_conn, sql.constData(), bound.count(), bound.types.data(), bound.values.data(),
               bound.lengths.data(), bound.formats.data(), 0)
        != 0;
}

// Passes no types, as they were fixed when the statement was prepared.
bool PgConnection::sendPrepared(const QByteArray &name, const QList<PgParam> &params)
{
    const Params bound(params);
    return PQsendQueryPrepared(m_conn, name.constData(), bound.count(), bound.values.data(), bound.lengths.data(),
               bound.formats.data(), 0)
        != 0;
}

// Queues closings, prepares and runs, then one sync, and matches the answers to the parts by order
// alone. With a known statement followed by a new one, the parts are Run, Prepare, Run: three
// parts that fill two results.
QCoro::Task<QList<PgResult>> PgConnection::execPipeline(QList<PgStatement> statements)
{
    if (!isOpen())
        throw connectionError("database connection is not open");
    if (m_busy)
        throw PgError(QStringLiteral("55000"), QStringLiteral("database connection is busy"));
    if (!PQenterPipelineMode(m_conn))
        throw connectionError("could not start a pipeline");

    // What each result belongs to, in the order they come.
    struct Part {
        enum class Kind { Close, Prepare, Run } kind;
        QByteArray name;
        // Index into `statements`, set for Run parts only.
        qsizetype statement = -1;
    };
    std::vector<Part> parts;
    // After one failed send the rest are skipped, though their parts are still listed; the check
    // before the sync then throws.
    bool sent = true;
    for (const QByteArray &name : m_prepared.takeClosing()) {
        // The name is joined into the text because DEALLOCATE takes no bound parameters.
        const QByteArray sql = "deallocate " + name;
        sent = sent && PQsendQueryParams(m_conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        parts.push_back({ Part::Kind::Close, name });
    }
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const PgStatement &statement = statements.at(i);
        const QList<unsigned int> types = typesOf(statement);
        const PreparedStatements::Use use = m_prepared.use(statement.sql, types);
        if (use.fresh) {
            const std::vector<Oid> oids(types.begin(), types.end());
            sent = sent
                && PQsendPrepare(
                    m_conn, use.name.constData(), statement.sql.constData(), int(oids.size()), oids.data());
            parts.push_back({ Part::Kind::Prepare, use.name });
        }
        sent = sent && sendPrepared(use.name, statement.params);
        parts.push_back({ Part::Kind::Run, use.name, i });
    }
    // The sync ends the pipeline and sends it all.
    if (!sent || !PQpipelineSync(m_conn)) {
        const PgError error = connectionError("could not send the statements");
        noteLost();
        throw error;
    }

    m_busy = true;
    HeldResults held(size_t(statements.size()));
    std::vector<PGresult *> &results = held.results;
    PGresult *&failure = held.failure;
    // A null from PQgetResult ends a part only once that part has had a result, so a stray null
    // cannot shift later answers onto the wrong part.
    std::vector<bool> answered(parts.size(), false);
    size_t current = 0;
    bool synced = false;
    bool sentJustNow = true; // as in exec()
    while (!synced) {
        if (!std::exchange(sentJustNow, false) && !PQconsumeInput(m_conn)) {
            m_busy = false;
            const PgError error = connectionError("database connection lost");
            noteLost();
            throw error;
        }
        while (!synced && !PQisBusy(m_conn)) {
            PGresult *result = PQgetResult(m_conn);
            if (!result) {
                // The end of one part's results.
                if (current < answered.size() && answered[current])
                    ++current;
                continue;
            }
            const ExecStatusType status = PQresultStatus(result);
            // Comes after the answers of all parts, skipped ones too, and is the only way out of
            // the loop without an exception.
            if (status == PGRES_PIPELINE_SYNC) {
                synced = true;
                PQclear(result);
                continue;
            }
            const bool failed = status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
            if (current < parts.size()) {
                answered[current] = true;
                const Part &part = parts[current];
                // A prepare skipped after an earlier failure counts as failed too: the server
                // never stored it, so its name must not be run later.
                if (part.kind == Part::Kind::Prepare && status != PGRES_COMMAND_OK)
                    m_prepared.failed(part.name);
                // After a change of schema a plan may no longer fit its statement.
                if (part.kind == Part::Kind::Run && failed && field(result, PG_DIAG_SQLSTATE) == QLatin1String("0A000"))
                    m_prepared.retire(part.name);
                // Skipped statements report an aborted status with no error of their own. They are
                // freed below, and the caller gets the failure that caused the skipping.
                if (part.kind == Part::Kind::Run && !failed && status != PGRES_PIPELINE_ABORTED) {
                    PGresult *&kept = results[size_t(part.statement)];
                    PQclear(kept);
                    kept = result;
                    continue;
                }
            }
            if (failed && !failure)
                failure = result;
            else
                PQclear(result);
        }
        if (!synced)
            co_await Readable(*this);
    }
    // Possible only now that the sync has been read; libpq refuses to leave the mode while results
    // are pending.
    PQexitPipelineMode(m_conn);
    m_busy = false;
    drainNotifications();
    if (failure) {
        PgError error(field(failure, PG_DIAG_SQLSTATE), field(failure, PG_DIAG_MESSAGE_PRIMARY),
            field(failure, PG_DIAG_MESSAGE_DETAIL), field(failure, PG_DIAG_MESSAGE_HINT));
        throw error;
    }
    // In the order of `statements`, one answer for each. After a failure none are returned, not
    // even those that succeeded.
    QList<PgResult> answers;
    for (PGresult *&result : results)
        answers.append(PgResult(std::exchange(result, nullptr)));
    co_return answers;
}

void PgConnection::onReadable()
{
    // The handle is taken out before resuming, because the coroutine may wait again and store a
    // new one. Nothing is touched afterwards, as the resumed code could have deleted this object.
    if (const std::coroutine_handle<> reader = std::exchange(m_reader, {})) {
        reader.resume();
        return;
    }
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
    // A failed statement on a healthy link ends here without a signal, so callers can report any
    // failure.
    if (!m_conn || PQstatus(m_conn) == CONNECTION_OK || m_lost)
        return;
    m_lost = true;
    // A socket closed by the other side stays readable, so the notifier would otherwise fire
    // without end.
    if (m_notifier)
        m_notifier->setEnabled(false);
    emit lost();
}

std::optional<PgResult> PgConnection::run(const QByteArray &sql, QString *error)
{
    // PQexec throws away results still pending, so a connection in the middle of a statement is
    // refused.
    if (!isOpen() || m_busy) {
        if (error)
            *error = QStringLiteral("database connection is not ready");
        return std::nullopt;
    }
    PGresult *result = PQexec(m_conn, sql.constData());
    // A null result, as when the command could not be sent, also reads as a fatal error; its text
    // then comes from the connection.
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
    // Returns only what libpq has already read, so callers consume the socket's input first. The
    // strings are copied before the memory is freed, and the signal goes out last.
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
    // An idle connection skips the round trip. A failed transaction needs the rollback too, since
    // the server refuses other statements until it ends.
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PQclear(PQexec(m_conn, "rollback"));
}

} // namespace quenli::gateway::db
