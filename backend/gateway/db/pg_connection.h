#pragma once

#include "gateway/db/pg_result.h"
#include "gateway/db/prepared_statements.h"

#include <QCoroTask>

#include <QList>
#include <QObject>

#include <coroutine>
#include <memory>
#include <optional>

struct pg_conn;
class QSocketNotifier;

namespace quenli::gateway::db {

/// One libpq connection driven by the event loop: statements are sent with
/// bound parameters and their results awaited without blocking. LISTEN
/// notifications arrive as signals, also between statements. Statements of a
/// pipeline are prepared once and then run by name.
class PgConnection : public QObject {
    Q_OBJECT
public:
    explicit PgConnection(QObject *parent = nullptr);
    ~PgConnection() override;

    /// Connects (blocking; loopback, so brief). `url` is a libpq URI.
    bool open(const QString &url, QString *error = nullptr);
    bool isOpen() const;

    /// Runs one statement. Parameters are bound, never spliced into `sql`.
    /// Throws PgError when it fails. One statement at a time per connection.
    [[nodiscard]] QCoro::Task<PgResult> exec(QByteArray sql, QList<PgParam> params = {});

    /// Sends every statement at once and waits for all their results: one
    /// round trip. Each is prepared the first time its text (with its
    /// parameters' types) comes, and later only run. Statements after a failed one are skipped; the first
    /// failure is thrown (an explicit transaction it was in stays failed
    /// until rolled back).
    [[nodiscard]] QCoro::Task<QList<PgResult>> execPipeline(QList<PgStatement> statements);

    bool isBusy() const { return m_busy; }
    bool inTransaction() const;

    /// Runs one statement without parameters to completion (blocking; for
    /// set-up such as LISTEN). nullopt (and `error`) when it fails.
    std::optional<PgResult> run(const QByteArray &sql, QString *error = nullptr);

    /// Ends an open or failed transaction at once (blocking), so the
    /// connection can be reused. A lost link stays lost: open() again.
    void recover();

signals:
    void notification(const QString &channel, const QString &payload);
    /// The link to the server broke (noticed while idle or in exec()).
    void lost();

private:
    class Readable;

    void onReadable();
    void drainNotifications();
    PgError connectionError(const char *what) const;
    void noteLost();
    bool send(const QByteArray &sql, const QList<PgParam> &params);
    bool sendPrepared(const QByteArray &name, const QList<PgParam> &params);

    pg_conn *m_conn = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::coroutine_handle<> m_reader; // a statement waiting for the server's answer
    PreparedStatements m_prepared;
    bool m_busy = false;
    bool m_lost = false;
};

} // namespace quenli::gateway::db
