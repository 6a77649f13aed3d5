#pragma once

#include "gateway/rest/query.h"

#include <QList>
#include <QString>

#include <utility>

namespace quenli::gateway::rest {

/// Parses the PostgREST query-string grammar. Throws RestError (400 PGRST100)
/// on bad syntax. Names are not checked here: the SQL builder looks every one
/// up in the catalog.
namespace parser {

QList<SelectItem> parseSelect(const QString &text);
QList<OrderTerm> parseOrder(const QString &text);

/// `op.value` / `not.op.value` as a top-level filter (value taken verbatim).
Condition parseCondition(const QString &column, const QString &text);

/// `(cond,cond,and(...),not.or(...))` of an or/and parameter.
Filter parseLogic(Filter::Kind kind, bool negated, const QString &text);

/// The items of `(a,"b,c",d)`; quotes protect `,().:` and `\` escapes.
QStringList parseList(const QString &text);

/// Splits the query items into the read query; keys it does not know as
/// filters or modifiers (select, on_conflict, columns, ...) are skipped.
ReadQuery parseRead(const QList<std::pair<QString, QString>> &items);

} // namespace parser
} // namespace quenli::gateway::rest
