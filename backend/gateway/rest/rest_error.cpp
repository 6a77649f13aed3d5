/*
 * Carries a failed REST request as an exception and renders it as a JSON error response. Syntax
 * errors get a fixed status and code, while database errors keep their SQLSTATE as the code and
 * take their HTTP status from statusForSqlState.
 */
#include "gateway/rest/rest_error.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quenli::gateway::rest {

// The base is initialised before the members, so `message` is still whole when copied there and is
// moved from only afterwards.
RestError::RestError(int status, QString code, QString message, QJsonValue details, QJsonValue hint)
    : std::runtime_error(message.toStdString())
    , m_status(status)
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
    , m_hint(std::move(hint))
{
}

http::HttpResponse RestError::toResponse() const
{
    const QJsonObject body { { QStringLiteral("code"), m_code }, { QStringLiteral("message"), m_message },
        { QStringLiteral("details"), m_details }, { QStringLiteral("hint"), m_hint } };
    return http::HttpResponse::json(m_status, QJsonDocument(body));
}

RestError RestError::syntax(const QString &message, const QString &details)
{
    return RestError(400, QStringLiteral("PGRST100"), message,
        details.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(details));
}

// Whole codes are tested before their classes, so 23505 gives 409 while 23502 falls through to the
// final 400.
int statusForSqlState(const QString &code, bool anonymous)
{
    if (code == u"42501")
        return anonymous ? 401 : 403;
    if (code == u"23505" || code == u"23503")
        return 409;
    if (code == u"42P01" || code == u"42883")
        return 404;
    if (code.startsWith(u"08"))
        return 503; // the database is out of reach
    if (code == u"25006")
        return 405;
    // SQL can choose the status itself: `PT402` gives 402, while `PT42` and `PTabc` give 500.
    if (code.startsWith(u"PT")) {
        bool ok = false;
        const int status = code.mid(2).toInt(&ok);
        return ok && status >= 100 && status < 600 ? status : 500;
    }
    const QStringView cls = QStringView(code).left(2);
    if (cls == u"08")
        return 503;
    if (cls == u"09" || cls == u"0L" || cls == u"0P" || cls == u"28")
        return 403;
    // P0000 is matched whole, so P0001, which a plain RAISE EXCEPTION uses, goes on to 400.
    if (cls == u"0Z" || cls == u"2D" || cls == u"38" || cls == u"39" || cls == u"3B" || cls == u"40" || cls == u"53"
        || cls == u"54" || cls == u"55" || cls == u"57" || cls == u"58" || cls == u"F0" || cls == u"HV" || cls == u"XX"
        || code == u"P0000")
        return 500;
    return 400;
}

RestError RestError::fromDatabase(const db::PgError &error, const Caller &caller)
{
    // Empty detail or hint text is sent as JSON null rather than as an empty string.
    auto orNull = [](const QString &text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); };
    return RestError(statusForSqlState(error.sqlState(), caller.isAnon()), error.sqlState(), error.message(),
        orNull(error.detail()), orNull(error.hint()));
}

} // namespace quenli::gateway::rest
