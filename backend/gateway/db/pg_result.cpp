/*
 * Reads libpq results through a shared handle: copies of a PgResult point at one pg_result, and
 * PQclear frees it when the last of them goes. Counts, name lookup and affected() answer 0 or -1
 * without a result; the readers of a cell or column pass their pointer and indexes straight to
 * libpq.
 */
#include "gateway/db/pg_result.h"

#include <libpq-fe.h>

namespace quenli::gateway::db {

PgError::PgError(QString sqlState, QString message, QString detail, QString hint)
    : std::runtime_error(message.toStdString())
    , m_sqlState(std::move(sqlState))
    , m_message(std::move(message))
    , m_detail(std::move(detail))
    , m_hint(std::move(hint))
{
}

PgParam PgParam::typed(const QByteArray &text, unsigned int oid)
{
    PgParam param(text);
    param.type = oid;
    return param;
}

PgParam PgParam::bytes(const QByteArray &data)
{
    PgParam param(data);
    param.type = 17; // bytea
    param.binary = true;
    return param;
}

PgResult::PgResult(pg_result *result)
    : m_result(result, &PQclear)
{
}

int PgResult::rows() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

int PgResult::columns() const
{
    return m_result ? PQnfields(m_result.get()) : 0;
}

QString PgResult::columnName(int column) const
{
    return QString::fromUtf8(PQfname(m_result.get(), column));
}

int PgResult::column(const char *name) const
{
    return m_result ? PQfnumber(m_result.get(), name) : -1;
}

unsigned int PgResult::columnType(int column) const
{
    return PQftype(m_result.get(), column);
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

QByteArray PgResult::value(int row, int column) const
{
    if (isNull(row, column))
        return {};
    // Copied out of libpq's buffer, so the bytes outlive the result. An SQL NULL gives a null
    // array, an empty string an empty one that is not null.
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

qint64 PgResult::affected() const
{
    // PQcmdTuples answers in text: "3" after an UPDATE of three rows, and "" for a command without
    // a count, which becomes 0.
    return m_result ? QByteArray(PQcmdTuples(m_result.get())).toLongLong() : 0;
}

} // namespace quenli::gateway::db
