/*
 * Turns a parsed query into one SQL statement plus the values it refers to as $1, $2 and so on.
 * wrap() takes a row source, has level() build the select list, conditions and tail, and packs the
 * rows into a count and JSON. level() calls itself for embedded relations, joined by the column
 * pairs that resolve() finds. Parameters, alias numbers and visited paths build up in the object
 * during this, so m_topIsWrite has to be set before level() runs and checkLevels() has to come
 * after it.
 */
#include "gateway/rest/sql_builder.h"

#include "gateway/rest/rest_error.h"

#include <QJsonDocument>

namespace quenli::gateway::rest {

namespace {

// `is` and `in` are absent because conditionSql() handles them before it looks here. The
// right-hand side is bound, so just these fixed strings enter the SQL as operators.
const QHash<QString, QString> &comparisons()
{
    static const QHash<QString, QString> ops {
        { QStringLiteral("eq"), QStringLiteral("=") },
        { QStringLiteral("neq"), QStringLiteral("<>") },
        { QStringLiteral("gt"), QStringLiteral(">") },
        { QStringLiteral("gte"), QStringLiteral(">=") },
        { QStringLiteral("lt"), QStringLiteral("<") },
        { QStringLiteral("lte"), QStringLiteral("<=") },
        { QStringLiteral("like"), QStringLiteral("like") },
        { QStringLiteral("ilike"), QStringLiteral("ilike") },
        { QStringLiteral("match"), QStringLiteral("~") },
        { QStringLiteral("imatch"), QStringLiteral("~*") },
        { QStringLiteral("isdistinct"), QStringLiteral("is distinct from") },
    };
    return ops;
}

QString joinAnd(const QStringList &parts)
{
    return parts.join(QStringLiteral(" and "));
}

} // namespace

void throwUnknownColumn(const QString &resource, const QString &column)
{
    throw RestError(400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(resource, column));
}

QString SqlBuilder::qualified(const QString &name) const
{
    return quoteIdent(m_cache.schema()) + u'.' + quoteIdent(name);
}

// A masked table is read through its function, applied to each row by the lateral join. The name
// check tells the table itself from a function that returns its row type: that resource carries
// the table for relationships but has the function's name.
QString SqlBuilder::readSource(const Resource &resource) const
{
    if (!resource.table || !resource.table->masked || resource.name != resource.table->name)
        return qualified(resource.name);
    return QStringLiteral("(select m.* from %1 r cross join lateral masked.%2(r) m)")
        .arg(qualified(resource.table->name), quoteIdent(resource.table->name));
}

// The number is the list size after the append, so the first value gets $1. SQL text already built
// stays right as long as m_params only grows at its end.
QString SqlBuilder::bind(const QString &value)
{
    m_params.append(db::PgParam(value));
    return QStringLiteral("$%1").arg(m_params.size());
}

// QJsonDocument takes only an object or an array as its root, so a scalar is wrapped in an array
// and the brackets are cut off again: 5 becomes [5], then 5.
QString SqlBuilder::bindJson(const QJsonValue &value)
{
    QByteArray text;
    if (value.isObject())
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    m_params.append(db::PgParam(text));
    return QStringLiteral("$%1::json").arg(m_params.size());
}

Resource SqlBuilder::resourceOf(const Table &table) const
{
    Resource resource;
    resource.name = table.name;
    resource.table = &table;
    for (const Column &column : table.columns)
        resource.columns.append(column.name);
    return resource;
}

// The table stays null when the function does not return a table's row type, and level() then
// refuses embeds on its rows.
Resource SqlBuilder::resourceOf(const Function &function) const
{
    Resource resource;
    resource.name = function.name;
    resource.columns = function.resultColumns;
    if (!function.resultTable.isEmpty())
        resource.table = m_cache.table(function.resultTable);
    return resource;
}

SqlBuilder::Relationship SqlBuilder::resolve(const Table &parent, const SelectItem &item) const
{
    struct Candidate {
        Relationship relationship;
        const ForeignKey *key;
    };
    QList<Candidate> candidates;
    for (const ForeignKey &key : m_cache.foreignKeys()) {
        const bool byColumn = key.columns.size() == 1 && key.columns.first() == item.name;
        if (key.table == parent.name && (key.target == item.name || byColumn)) {
            Relationship to { m_cache.table(key.target), true, {} };
            for (qsizetype i = 0; i < key.columns.size(); ++i)
                to.pairs.append({ key.columns[i], key.targetColumns[i] });
            candidates.append({ to, &key });
        }
        if (key.target == parent.name && key.table == item.name) {
            Relationship from { m_cache.table(key.table), false, {} };
            for (qsizetype i = 0; i < key.columns.size(); ++i)
                from.pairs.append({ key.targetColumns[i], key.columns[i] });
            candidates.append({ from, &key });
        }
    }
    // Each hint narrows the list further: with two hints, a key has to match both, by its name or
    // by one of its columns.
    for (const QString &hint : item.hints) {
        QList<Candidate> kept;
        for (const Candidate &candidate : candidates) {
            if (candidate.key->name == hint || candidate.key->columns.contains(hint))
                kept.append(candidate);
        }
        candidates = kept;
    }
    if (candidates.isEmpty() || !candidates.first().relationship.target)
        throw RestError(400, QStringLiteral("PGRST200"),
            QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                .arg(parent.name, item.name),
            QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the schema "
                           "'%3', but no matches were found.")
                .arg(parent.name, item.name, m_cache.schema()));
    if (candidates.size() > 1) {
        QStringList options;
        for (const Candidate &candidate : candidates)
            options.append(QStringLiteral("'%1!%2'").arg(item.name, candidate.key->name));
        throw RestError(300, QStringLiteral("PGRST201"),
            QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'")
                .arg(parent.name, item.name),
            QJsonValue::Null,
            QStringLiteral("Try changing '%1' to one of the following: %2. Find the desired relationship "
                           "in the 'details' key.")
                .arg(item.name, options.join(QStringLiteral(", "))));
    }
    return candidates.first().relationship;
}

// Builds the SQL pieces of one select level. `path` is empty at the top and dotted further down,
// such as books.author, and is the key to the level's filters, order and limits. The items are
// handled before the filters because a filter may refer to an embed found among them.
SqlBuilder::LevelSql SqlBuilder::level(const Resource &resource, const QList<SelectItem> &items, const ReadQuery &query,
    const QString &path, const QString &alias)
{
    m_seenPaths.insert(path);
    QStringList columns;
    QStringList where;
    QHash<QString, QString> embedExists;
    for (const SelectItem &item : items) {
        switch (item.kind) {
        case SelectItem::Kind::Star:
            columns.append(alias + QStringLiteral(".*"));
            break;
        case SelectItem::Kind::Column: {
            if (!resource.hasColumn(item.name))
                throwUnknownColumn(resource.name, item.name);
            QString expression = alias + u'.' + quoteIdent(item.name);
            if (!item.cast.isEmpty())
                expression += QStringLiteral("::") + item.cast; // a plain lower-case type name, checked by the parser
            columns.append(expression + QStringLiteral(" as ") + quoteIdent(item.outputName()));
            break;
        }
        case SelectItem::Kind::Embed: {
            if (!resource.table)
                throw RestError(400, QStringLiteral("PGRST200"),
                    QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                        .arg(resource.name, item.name));
            const Relationship relationship = resolve(*resource.table, item);
            const Resource child = resourceOf(*relationship.target);
            const QString childAlias = nextAlias();
            const QString childPath = path.isEmpty() ? item.outputName() : path + u'.' + item.outputName();
            // The recursion binds the child's values once. Its text then goes into both the exists
            // test and the output column, which share the same placeholders.
            const LevelSql childSql = level(child, item.children, query, childPath, childAlias);
            QStringList join;
            // Ties the child to the current parent row, for example t1."id" = t0."author_id", with
            // one condition per key column. The fresh alias keeps a table apart from itself when
            // it is embedded in its own rows.
            for (const auto &[parentColumn, childColumn] : relationship.pairs)
                join.append(childAlias + u'.' + quoteIdent(childColumn) + QStringLiteral(" = ") + alias + u'.'
                    + quoteIdent(parentColumn));
            if (!childSql.where.isEmpty())
                join.append(childSql.where);
            const QString from
                = readSource(child) + QStringLiteral(" as ") + childAlias + QStringLiteral(" where ") + joinAnd(join);
            // The child's order, limit and offset are left out, so they have no say in whether a
            // parent has related rows.
            const QString exists = QStringLiteral("exists (select 1 from ") + from + u')';
            embedExists.insert(item.outputName(), exists);
            if (item.inner)
                where.append(exists);
            if (item.children.isEmpty())
                break; // `rel()` joins for filtering only
            const QString rows = childAlias + QStringLiteral("_rows");
            const QString inner = QStringLiteral("select ") + childSql.columns + QStringLiteral(" from ") + from;
            // A missing to-one row gives null; an empty list needs the coalesce because json_agg
            // over no rows is null. The child's tail applies to lists only. arg() with several
            // arguments fills its markers in one pass, so a percent sequence inside `inner` is
            // left alone.
            if (relationship.toOne)
                columns.append(QStringLiteral("(select row_to_json(%1) from (%2 limit 1) %1) as %3")
                                   .arg(rows, inner, quoteIdent(item.outputName())));
            else
                columns.append(QStringLiteral("(select coalesce(json_agg(%1), '[]') from (%2%3) %1) as %4")
                                   .arg(rows, inner, childSql.tail, quoteIdent(item.outputName())));
            break;
        }
        }
    }
    LevelSql out;
    out.columns = columns.isEmpty() ? QStringLiteral("null as \"_\"") : columns.join(QStringLiteral(", "));
    // An update or delete has already applied these filters. Repeating them on its output could
    // lose rows: one found by status = open and set to closed would no longer match. Embedded
    // levels have a non-empty path and still take theirs.
    if (!(path.isEmpty() && m_topIsWrite)) {
        const LevelQuery levelQuery = query.levels.value(path);
        for (const Filter &filter : levelQuery.filters)
            where.append(filterSql(filter, resource, alias, embedExists));
        out.tail = orderSql(levelQuery.order, resource, alias);
        if (levelQuery.limit)
            out.tail += QStringLiteral(" limit %1").arg(*levelQuery.limit);
        if (levelQuery.offset)
            out.tail += QStringLiteral(" offset %1").arg(*levelQuery.offset);
    }
    out.where = joinAnd(where);
    return out;
}

// Groups are put in parentheses, so an `or` inside an `and` keeps its meaning: a and (b or c). A
// negated leaf needs none, because `not` binds more weakly than comparisons in PostgreSQL.
QString SqlBuilder::filterSql(
    const Filter &filter, const Resource &resource, const QString &alias, const QHash<QString, QString> &embedExists)
{
    QString sql;
    if (filter.kind == Filter::Kind::Leaf) {
        sql = conditionSql(filter.leaf, resource, alias, embedExists);
    } else {
        QStringList parts;
        for (const Filter &child : filter.children)
            parts.append(filterSql(child, resource, alias, embedExists));
        sql = u'(' + parts.join(filter.kind == Filter::Kind::And ? QStringLiteral(" and ") : QStringLiteral(" or "))
            + u')';
    }
    return filter.negated ? QStringLiteral("not ") + sql : sql;
}

QString SqlBuilder::conditionSql(const Condition &condition, const Resource &resource, const QString &alias,
    const QHash<QString, QString> &embedExists)
{
    QString sql;
    if (embedExists.contains(condition.column) && !resource.hasColumn(condition.column)) {
        // An embed itself takes only is.null / not.is.null: whether related rows exist.
        if (condition.op != u"is" || condition.value != u"null")
            throw RestError(400, QStringLiteral("PGRST120"),
                QStringLiteral("Only is null or not is null filters are allowed on embedded resources"));
        // is.null gives `not exists (...)`. The negated form wraps that in a second `not`, which
        // keeps the parents that do have related rows.
        sql = QStringLiteral("not ") + embedExists.value(condition.column);
    } else {
        if (!resource.hasColumn(condition.column))
            throwUnknownColumn(resource.name, condition.column);
        const QString column = alias + u'.' + quoteIdent(condition.column);
        if (condition.op == u"is") {
            // `is` takes a keyword, which cannot be a bound parameter, so the value picks one of
            // these phrases and anything else throws.
            static const QHash<QString, QString> states {
                { QStringLiteral("null"), QStringLiteral("is null") },
                { QStringLiteral("not_null"), QStringLiteral("is not null") },
                { QStringLiteral("true"), QStringLiteral("is true") },
                { QStringLiteral("false"), QStringLiteral("is false") },
                { QStringLiteral("unknown"), QStringLiteral("is unknown") },
            };
            const auto it = states.constFind(condition.value.toLower());
            if (it == states.cend())
                throw RestError::syntax(QStringLiteral("failed to parse filter (is.%1)").arg(condition.value));
            sql = column + u' ' + *it;
        } else if (condition.op == u"in") {
            QStringList placeholders;
            for (const QString &item : condition.list)
                placeholders.append(bind(item));
            // PostgreSQL rejects an empty `in ()`, so an empty list becomes false, and its
            // negation true for each row.
            sql = placeholders.isEmpty()
                ? QStringLiteral("false")
                : column + QStringLiteral(" in (") + placeholders.join(QStringLiteral(", ")) + u')';
        } else {
            QString value = condition.value;
            // Only the like operators treat * as a wildcard. For match it has to stay, since there
            // it is part of the regular expression.
            if (condition.op == u"like" || condition.op == u"ilike")
                value.replace(u'*', u'%');
            sql = column + u' ' + comparisons().value(condition.op) + u' ' + bind(value);
        }
    }
    return condition.negated ? QStringLiteral("not (") + sql + u')' : sql;
}

QString SqlBuilder::orderSql(const QList<OrderTerm> &order, const Resource &resource, const QString &alias)
{
    if (order.isEmpty())
        return {};
    QStringList terms;
    for (const OrderTerm &term : order) {
        if (!resource.hasColumn(term.column))
            throwUnknownColumn(resource.name, term.column);
        QString sql = alias + u'.' + quoteIdent(term.column)
            + (term.descending ? QStringLiteral(" desc") : QStringLiteral(" asc"));
        // When nullsFirst is unset PostgreSQL's default holds: nulls last for asc, first for desc.
        if (term.nullsFirst)
            sql += *term.nullsFirst ? QStringLiteral(" nulls first") : QStringLiteral(" nulls last");
        terms.append(sql);
    }
    return QStringLiteral(" order by ") + terms.join(QStringLiteral(", "));
}

// level() looks up only the paths it visits, so without this check a filter or limit for an embed
// that was not selected would be dropped silently.
void SqlBuilder::checkLevels(const ReadQuery &query) const
{
    for (auto it = query.levels.cbegin(); it != query.levels.cend(); ++it) {
        if (!m_seenPaths.contains(it.key()))
            throw RestError(400, QStringLiteral("PGRST108"),
                QStringLiteral("'%1' is not an embedded resource in this request").arg(it.key()), QJsonValue::Null,
                QStringLiteral("Verify that '%1' is included in the 'select' query parameter.").arg(it.key()));
    }
}

// `source` must be text that an alias can follow directly. The outer select aggregates without
// grouping, so it answers one row even when nothing matches: 0, '[]' and null.
QString SqlBuilder::wrap(const QString &source, const Resource &resource, const ReadQuery &query, bool modifiers)
{
    m_topIsWrite = !modifiers;
    const QString alias = nextAlias();
    const LevelSql top = level(resource, query.select, query, QString(), alias);
    checkLevels(query);
    QString inner
        = QStringLiteral("select ") + top.columns + QStringLiteral(" from ") + source + QStringLiteral(" as ") + alias;
    if (!top.where.isEmpty())
        inner += QStringLiteral(" where ") + top.where;
    inner += top.tail;
    return QStringLiteral("select count(*)::int, coalesce(json_agg(_r), '[]')::text, (json_agg(_r) -> 0)::text from (")
        + inner + QStringLiteral(") _r");
}

QString SqlBuilder::read(const Resource &resource, const ReadQuery &query)
{
    return wrap(readSource(resource), resource, query, true);
}

// Gives the where clause of an update or delete. No embeds are passed on, so a filter that names
// one is rejected as an unknown column. Without top-level filters the result is empty and the
// write covers the whole table.
QString SqlBuilder::whereOnly(const Resource &resource, const ReadQuery &query, const QString &alias)
{
    QStringList where;
    for (const Filter &filter : query.levels.value(QString()).filters)
        where.append(filterSql(filter, resource, alias, {}));
    return where.isEmpty() ? QString() : QStringLiteral(" where ") + joinAnd(where);
}

} // namespace quenli::gateway::rest
