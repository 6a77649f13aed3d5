#pragma once

#include "gateway/db/pg_result.h"
#include "gateway/http/http_message.h"
#include "gateway/request_auth.h"

#include <QJsonValue>
#include <QString>

#include <stdexcept>

namespace quenli::gateway::rest {

/// A REST failure as clients see it: a status and
/// {"code","message","details","hint"} (details and hint may be null).
class RestError : public std::runtime_error {
public:
    RestError(int status, QString code, QString message, QJsonValue details = QJsonValue::Null,
        QJsonValue hint = QJsonValue::Null);

    int status() const { return m_status; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }

    http::HttpResponse toResponse() const;

    /// Bad query syntax: 400 PGRST100.
    static RestError syntax(const QString &message, const QString &details = {});

    /// A database error, with the status PostgreSQL's code maps to. A refused
    /// privilege is 401 for the anonymous role and 403 for everyone else.
    static RestError fromDatabase(const db::PgError &error, const Caller &caller);

private:
    int m_status;
    QString m_code;
    QString m_message;
    QJsonValue m_details;
    QJsonValue m_hint;
};

/// The HTTP status for a SQLSTATE (authenticated caller).
int statusForSqlState(const QString &sqlState, bool anonymous);

} // namespace quenli::gateway::rest
