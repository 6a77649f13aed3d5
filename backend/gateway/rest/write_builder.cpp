// Writes and calls. Values travel as JSON parameters that PostgreSQL converts
// to the columns' own types (json_populate_record*), so no value ever becomes
// SQL text.
#include "gateway/rest/rest_error.h"
#include "gateway/rest/sql_builder.h"

namespace quenli::gateway::rest {

namespace {

// The same three columns that wrap() gives for no rows, without touching a table.
const QString emptyResult = QStringLiteral("select 0, '[]', null::text");

QStringList quoted(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names)
        out.append(quoteIdent(name));
    return out;
}

// Has to run before the names are written into SQL. It reports PGRST204, while an unknown column
// in a filter or select gets 42703.
void checkColumns(const Table &table, const QStringList &columns)
{
    for (const QString &column : columns) {
        if (!table.column(column))
            throw RestError(400, QStringLiteral("PGRST204"),
                QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(column, table.name));
    }
}

} // namespace

// Picks one of three insert forms by the keys the rows carry, adds the conflict clause, and reads
// the written rows back through wrap(). An empty body returns before the column check, so its
// column names are not looked at.
QString SqlBuilder::insert(const Table &table, const WriteRequest &write, const ReadQuery &query)
{
    if (write.rows.isEmpty())
        return emptyResult;
    checkColumns(table, write.columns);
    const QString target = qualified(table.name);
    const QString rowType = QStringLiteral("null::") + target;
    QString statement = QStringLiteral("insert into ") + target;

    // True when each row has all the written keys. A key with an explicit null counts as present,
    // so null is stored and not the default.
    bool uniform = true;
    for (const QJsonValue &row : write.rows) {
        for (const QString &column : write.columns)
            uniform = uniform && row.toObject().contains(column);
    }
    // Two empty objects become `values (default), (default)` on the first column, and the columns
    // not listed take their defaults too. PostgreSQL's `default values` would insert a single row.
    if (write.columns.isEmpty()) {
        if (table.columns.isEmpty())
            throw RestError(400, QStringLiteral("PGRST204"), QStringLiteral("The table has no columns"));
        QStringList rows;
        for (qsizetype i = 0; i < write.rows.size(); ++i)
            rows.append(QStringLiteral("(default)"));
        statement += QStringLiteral(" (") + quoteIdent(table.columns.first().name) + QStringLiteral(") values ")
            + rows.join(QStringLiteral(", "));
    } else if (uniform) {
        // One parameter carries the whole array, and the null of the table's row type tells
        // PostgreSQL what to convert to. A missing key would turn into null here, which is why
        // this form needs uniform rows.
        const QString columns = quoted(write.columns).join(QStringLiteral(", "));
        statement += QStringLiteral(" (") + columns + QStringLiteral(") select ") + columns
            + QStringLiteral(" from json_populate_recordset(") + rowType + QStringLiteral(", ") + bindJson(write.rows)
            + u')';
    } else {
        // Keys missing from a row take the column default, row by row.
        QStringList rows;
        // With columns a and b, the row {"a":3} becomes (json_populate_record(..., $2::json))."a",
        // default if it is the second one. Each row is bound once and its cells share that
        // placeholder. The parentheses around the call are needed to take a field from its result.
        for (const QJsonValue &row : write.rows) {
            const QJsonObject object = row.toObject();
            const QString record = QStringLiteral("(json_populate_record(") + rowType + QStringLiteral(", ")
                + bindJson(object) + QStringLiteral("))");
            QStringList cells;
            for (const QString &column : write.columns)
                cells.append(object.contains(column) ? record + u'.' + quoteIdent(column) : QStringLiteral("default"));
            rows.append(u'(' + cells.join(QStringLiteral(", ")) + u')');
        }
        statement += QStringLiteral(" (") + quoted(write.columns).join(QStringLiteral(", "))
            + QStringLiteral(") values ") + rows.join(QStringLiteral(", "));
    }

    if (write.resolution != WriteRequest::Resolution::None) {
        const QStringList conflict = write.onConflict.isEmpty() ? table.primaryKey : write.onConflict;
        checkColumns(table, conflict);
        if (conflict.isEmpty())
            throw RestError(400, QStringLiteral("42P10"),
                QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT columns"));
        statement += QStringLiteral(" on conflict (") + quoted(conflict).join(QStringLiteral(", ")) + u')';
        if (write.resolution == WriteRequest::Resolution::Ignore) {
            // Rows skipped this way are not returned, so they are absent from the count and the
            // JSON.
            statement += QStringLiteral(" do nothing");
        } else {
            // With id and name written and a conflict on id, this gives "name" = excluded."name".
            // excluded is the proposed row, including defaults filled in for missing keys.
            QStringList sets;
            for (const QString &column : write.columns) {
                if (!conflict.contains(column))
                    sets.append(quoteIdent(column) + QStringLiteral(" = excluded.") + quoteIdent(column));
            }
            if (sets.isEmpty()) // still "updated", so the row comes back
                sets.append(
                    quoteIdent(conflict.first()) + QStringLiteral(" = excluded.") + quoteIdent(conflict.first()));
            statement += QStringLiteral(" do update set ") + sets.join(QStringLiteral(", "));
        }
    }
    // Both parts of the statement share one snapshot, in which the table is still as it was, so
    // the outer select sees the new rows only through `returning`.
    return QStringLiteral("with pgrst_source as (") + statement + QStringLiteral(" returning *) ")
        + wrap(QStringLiteral("pgrst_source"), resourceOf(table), query, false);
}

// Only the first body row is used, and its values go to each row the filters match.
QString SqlBuilder::update(const Table &table, const WriteRequest &write, const ReadQuery &query)
{
    checkColumns(table, write.columns);
    if (write.columns.isEmpty() || write.rows.isEmpty())
        return emptyResult;
    const QString target = qualified(table.name);
    const Resource resource = resourceOf(table);
    QStringList sets;
    for (const QString &column : write.columns)
        sets.append(quoteIdent(column) + QStringLiteral(" = _body.") + quoteIdent(column));
    // _body has the same column names as the target, so the filters need the t_write prefix, and
    // `returning` names t_write.* because a plain * would add the columns of _body.
    const QString body = QStringLiteral("(select * from json_populate_record(null::") + target + QStringLiteral(", ")
        + bindJson(write.rows.first()) + QStringLiteral(")) _body");
    const QString statement = QStringLiteral("update ") + target + QStringLiteral(" as t_write set ")
        + sets.join(QStringLiteral(", ")) + QStringLiteral(" from ") + body
        + whereOnly(resource, query, QStringLiteral("t_write")) + QStringLiteral(" returning t_write.*");
    return QStringLiteral("with pgrst_source as (") + statement + QStringLiteral(") ")
        + wrap(QStringLiteral("pgrst_source"), resource, query, false);
}

QString SqlBuilder::remove(const Table &table, const ReadQuery &query)
{
    const Resource resource = resourceOf(table);
    const QString statement = QStringLiteral("delete from ") + qualified(table.name) + QStringLiteral(" as t_write")
        + whereOnly(resource, query, QStringLiteral("t_write")) + QStringLiteral(" returning t_write.*");
    return QStringLiteral("with pgrst_source as (") + statement + QStringLiteral(") ")
        + wrap(QStringLiteral("pgrst_source"), resource, query, false);
}

// Arguments travel as one JSON parameter. For add(a, b) with both given, the result is select
// to_json("public"."add"("a" => _args."a", "b" => _args."b"))::text from json_to_record($1::json)
// as _args("a" integer, "b" integer).
QString SqlBuilder::call(const Function &function, const QJsonObject &args, const ReadQuery &query)
{
    QStringList named;
    QStringList definitions;
    for (qsizetype i = 0; i < function.argNames.size(); ++i) {
        const QString &name = function.argNames[i];
        // An argument that was not given is left out of the call, so PostgreSQL uses its default.
        if (!args.contains(name))
            continue;
        named.append(quoteIdent(name) + QStringLiteral(" => _args.") + quoteIdent(name));
        definitions.append(quoteIdent(name) + u' ' + function.argTypes[i]); // type names come from the catalog
    }
    const QString invocation = qualified(function.name) + u'(' + named.join(QStringLiteral(", ")) + u')';
    // bindJson() runs only when there is something to unpack; otherwise the statement would have a
    // parameter that no placeholder uses.
    const QString arguments = definitions.isEmpty() ? QString()
                                                    : QStringLiteral("json_to_record(") + bindJson(args)
            + QStringLiteral(") as _args(") + definitions.join(QStringLiteral(", ")) + u')';

    // Tested before returnsSet, since a function with rows may also return a set. The function has
    // to stand last in `source`: the alias that wrap() appends then names its rows and not the
    // arguments.
    if (function.returnsRows) {
        const QString source
            = arguments.isEmpty() ? invocation : arguments + QStringLiteral(" cross join lateral ") + invocation;
        return wrap(source, resourceOf(function), query, true);
    }
    const QString from = arguments.isEmpty() ? QString() : QStringLiteral(" from ") + arguments;
    if (function.returnsVoid)
        return QStringLiteral("select ") + invocation + from;
    if (function.returnsSet)
        return QStringLiteral("select coalesce(json_agg(_v), '[]')::text from ")
            + (arguments.isEmpty() ? QString() : arguments + QStringLiteral(" cross join lateral ")) + invocation
            + QStringLiteral(" as _v");
    return QStringLiteral("select to_json(") + invocation + QStringLiteral(")::text") + from;
}

} // namespace quenli::gateway::rest
