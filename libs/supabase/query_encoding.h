#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace quenli::supabase::detail {

/// Percent-encodes a query key or value. Everything but the unreserved
/// characters and the REST syntax marks ",().:*!" is encoded, "+" included
/// (the server reads a bare "+" as a space).
QByteArray encodeQueryPart(const QString &text);

/// `base` with `parameters` as its query, encoded as above, in order.
QUrl withQuery(QUrl base, const QList<QPair<QString, QString>> &parameters);

/// One object key as an address path segment: each "/"-separated segment
/// percent-encoded; leading, trailing and doubled slashes dropped.
QString encodeObjectPath(const QString &path);

} // namespace quenli::supabase::detail
