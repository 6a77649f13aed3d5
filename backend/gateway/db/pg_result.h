#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

struct pg_result;

namespace quenli::gateway::db {

/// A failed statement or connection: PostgreSQL's SQLSTATE and texts.
class PgError : public std::runtime_error {
public:
    PgError(QString sqlState, QString message, QString detail = {}, QString hint = {});

    const QString &sqlState() const { return m_sqlState; } // "08006" for a lost connection
    const QString &message() const { return m_message; }
    const QString &detail() const { return m_detail; } // null when the server sent none
    const QString &hint() const { return m_hint; }

private:
    QString m_sqlState;
    QString m_message;
    QString m_detail;
    QString m_hint;
};

/// One bound parameter: text (the default) or binary, with an optional type
/// OID (0 lets the server infer it). A missing value is SQL NULL.
struct PgParam {
    std::optional<QByteArray> value;
    unsigned int type = 0;
    bool binary = false;

    PgParam() = default; // NULL
    PgParam(std::nullopt_t) { }
    PgParam(const QByteArray &text)
        : value(text)
    {
    }
    PgParam(const QString &text)
        : value(text.toUtf8())
    {
    }
    PgParam(const char *text)
        : value(QByteArray(text))
    {
    }
    static PgParam typed(const QByteArray &text, unsigned int oid);
    static PgParam bytes(const QByteArray &data); // bytea, sent as binary
};

/// One statement of a pipeline: its text and bound parameters.
struct PgStatement {
    QByteArray sql;
    QList<PgParam> params;
};

/// The rows of a successful statement, in text format. Shares the result.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result *result);

    int rows() const;
    int columns() const;
    QString columnName(int column) const;
    int column(const char *name) const; // -1 when absent
    unsigned int columnType(int column) const;
    bool isNull(int row, int column) const;
    QByteArray value(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(value(row, column)); }
    /// Rows changed by INSERT/UPDATE/DELETE.
    qint64 affected() const;

private:
    std::shared_ptr<pg_result> m_result;
};

} // namespace quenli::gateway::db
