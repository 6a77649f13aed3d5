/*
 * Encodes text for addresses, so that names and values supplied by callers cannot be read as
 * separators.
 */
#include "supabase/query_encoding.h"

#include <QStringList>

namespace quenli::supabase::detail {

QByteArray encodeQueryPart(const QString &text)
{
    // The listed marks stay readable; a+b c becomes a%2Bb%20c.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral(",().:*!"));
}

QUrl withQuery(QUrl base, const QList<QPair<QString, QString>> &parameters)
{
    QByteArray query;
    for (const auto &parameter : parameters) {
        if (!query.isEmpty())
            query += '&';
        query += encodeQueryPart(parameter.first) + '=' + encodeQueryPart(parameter.second);
    }
    // Without parameters, a query already in the base stays; otherwise it is replaced.
    if (!query.isEmpty())
        base.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return base;
}

QString encodeObjectPath(const QString &path)
{
    QStringList segments;
    // For example, /a//b c/ gives a/b%20c.
    for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    return segments.join(QLatin1Char('/'));
}

} // namespace quenli::supabase::detail
