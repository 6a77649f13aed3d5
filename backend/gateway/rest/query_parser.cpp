/*
 * Turns decoded query items into a ReadQuery by recursive descent. parseRead sends each item by
 * its key to the select, logic, order, count or condition parser and files the result under the
 * embed path in front of the key's last segment. Select lists, lists of values, order terms and
 * logic trees are all cut by splitTopLevel, which leaves nested text whole for the next level
 * down. Bad syntax is thrown as a RestError from wherever it is met, so a caller gets a complete
 * query or none.
 */
#include "gateway/rest/query_parser.h"

#include "gateway/rest/rest_error.h"

#include <QRegularExpression>
#include <QSet>

namespace quenli::gateway::rest::parser {

namespace {

// Real queries nest two or three levels; the bound keeps a hostile URL from
// recursing the parser, the SQL builder and the tree's destructor off the stack.
constexpr int kMaxNesting = 16;
// Columns a select may name, embeds included: the database takes at most
// 1,664 in one row, and no client query comes near this.
constexpr qsizetype kMaxSelectItems = 1000;

// Counts an embed as well as what it holds: `a,b(c,d)` gives 2 + 2 = 4. The recursion is as deep
// as the tree, which checkNesting has bounded by the time this runs.
qsizetype countItems(const QList<SelectItem> &items)
{
    qsizetype count = items.size();
    for (const SelectItem &item : items)
        count += countItems(item.children);
    return count;
}

// The outermost level is depth 0, so depth 16 still passes and 17 throws. Both recursive parsers
// call this before splitting their text.
void checkNesting(int depth, const QString &what)
{
    if (depth > kMaxNesting)
        throw RestError::syntax(QStringLiteral("failed to parse %1").arg(what),
            QStringLiteral("nested deeper than %1 levels").arg(kMaxNesting));
}

// Declared ahead because it and parseSelectItem call each other.
QList<SelectItem> parseSelectAt(const QString &text, int depth);

const QSet<QString> &operators()
{
    static const QSet<QString> ops { QStringLiteral("eq"), QStringLiteral("neq"), QStringLiteral("gt"),
        QStringLiteral("gte"), QStringLiteral("lt"), QStringLiteral("lte"), QStringLiteral("like"),
        QStringLiteral("ilike"), QStringLiteral("match"), QStringLiteral("imatch"), QStringLiteral("is"),
        QStringLiteral("isdistinct"), QStringLiteral("in") };
    return ops;
}

// Splits at top-level commas: not inside parentheses or double quotes.
QStringList splitTopLevel(const QString &text)
{
    // Pieces keep their quotes and backslashes, so a piece can be split again or handed to
    // unquote(). `a,(b,c),"d,e"` gives three pieces, and empty text gives one empty piece, not
    // none.
    QStringList pieces;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            current += c;
            // The escaped character is taken along with its backslash, so `\"` does not end the
            // quoted part.
            if (c == u'\\' && i + 1 < text.size())
                current += text[++i];
            else if (c == u'"')
                quoted = false;
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // Checked at each step, as a final count of zero would also accept `)(`.
            if (--depth < 0)
                throw RestError::syntax(QStringLiteral("unbalanced parentheses"), text);
        } else if (c == u',' && depth == 0) {
            pieces.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (quoted || depth != 0)
        throw RestError::syntax(QStringLiteral("unterminated quote or parenthesis"), text);
    pieces.append(current);
    return pieces;
}

// A quoted item loses its quotes and backslash escapes; anything else is taken as is.
QString unquote(const QString &piece)
{
    if (piece.size() < 2 || !piece.startsWith(u'"') || !piece.endsWith(u'"'))
        return piece;
    QString out;
    for (qsizetype i = 1; i + 1 < piece.size(); ++i) {
        // The bound leaves a backslash right before the closing quote as it is; skipping over it
        // would put that quote into the result. Elsewhere `"a\"b"` becomes `a"b`.
        if (piece[i] == u'\\' && i + 2 < piece.size())
            ++i;
        out += piece[i];
    }
    return out;
}

QString innerOfParens(const QString &text)
{
    if (text.size() < 2 || !text.startsWith(u'(') || !text.endsWith(u')'))
        throw RestError::syntax(QStringLiteral("expected a parenthesised list"), text);
    return text.mid(1, text.size() - 2);
}

// Zero is accepted; a negative number, text that is no number and a value beyond 64 bits all
// throw.
qint64 parseCount(const QString &text, const QString &what)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0)
        throw RestError::syntax(QStringLiteral("failed to parse %1 (%2)").arg(what, text));
    return value;
}

void checkName(const QString &name, const QString &context)
{
    if (name.isEmpty())
        throw RestError::syntax(QStringLiteral("failed to parse select parameter (%1)").arg(context));
}

// `[alias:]name`, where "::" is a cast, not an alias.
std::pair<QString, QString> splitAlias(const QString &head)
{
    // Only the first colon decides: `total:amount::text` gives the alias `total` and the rest
    // `amount::text`, while `amount::text` has no alias and comes back whole.
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == u':') {
            if (i + 1 < head.size() && head[i + 1] == u':')
                return { QString(), head };
            return { head.left(i), head.mid(i + 1) };
        }
    }
    return { QString(), head };
}

SelectItem parseSelectItem(const QString &raw, int depth)
{
    const QString piece = raw.trimmed();
    SelectItem item;
    if (piece == u"*") {
        item.kind = SelectItem::Kind::Star;
        return item;
    }
    if (piece.startsWith(u"..."))
        throw RestError::syntax(QStringLiteral("spread embedding is not supported"), piece);
    // A parenthesis makes the item an embed, and it must run to the end of the piece.
    // `author:users!fk_author!inner(id,name)` gets alias `author`, name `users`, the hint
    // `fk_author`, `inner` set and two children.
    const qsizetype open = piece.indexOf(u'(');
    if (open >= 0) {
        if (!piece.endsWith(u')'))
            throw RestError::syntax(QStringLiteral("failed to parse select parameter (%1)").arg(piece));
        item.kind = SelectItem::Kind::Embed;
        const auto [alias, rest] = splitAlias(piece.left(open));
        QStringList parts = rest.split(u'!');
        item.alias = alias;
        item.name = parts.takeFirst();
        for (const QString &part : parts) {
            // `!left` is accepted but stored nowhere, since an embed is not inner unless told so.
            if (part == u"inner")
                item.inner = true;
            else if (part != u"left")
                item.hints.append(part);
        }
        checkName(item.name, piece);
        const QString inner = piece.mid(open + 1, piece.size() - open - 2);
        // Empty parentheses mean an embed without children. They must not reach parseSelectAt,
        // which reads blank text as `*`.
        item.children = inner.trimmed().isEmpty() ? QList<SelectItem> {} : parseSelectAt(inner, depth + 1);
        return item;
    }
    const auto [alias, rest] = splitAlias(piece);
    item.alias = alias;
    item.name = rest;
    const qsizetype cast = rest.indexOf(QStringLiteral("::"));
    if (cast >= 0) {
        item.name = rest.left(cast);
        item.cast = rest.mid(cast + 2);
        // Allows lower-case letters, digits and underscores with one optional `[]`: `int4[]`
        // passes, `Text` and `double precision` do not.
        static const QRegularExpression typeName(QStringLiteral("^[a-z_][a-z0-9_]*(\\[\\])?$"));
        if (!typeName.match(item.cast).hasMatch())
            throw RestError::syntax(QStringLiteral("failed to parse select parameter (%1)").arg(piece),
                QStringLiteral("unexpected cast type"));
    }
    checkName(item.name, piece);
    return item;
}

// `op.value` after the column, with `not.` allowed first. In trees the value
// may be quoted.
Condition parseOpValue(const QString &column, const QString &text, bool inTree)
{
    Condition condition;
    condition.column = column;
    QString rest = text;
    if (rest.startsWith(u"not.")) {
        condition.negated = true;
        rest = rest.mid(4);
    }
    // Only the first dot after the optional `not.` separates, so `not.gt.1.5` becomes the negated
    // operator `gt` with the value `1.5`. A second `not.` would be looked up as an operator and
    // refused.
    const qsizetype dot = rest.indexOf(u'.');
    if (dot <= 0)
        throw RestError::syntax(QStringLiteral("failed to parse filter (%1)").arg(text));
    condition.op = rest.left(dot);
    const QString value = rest.mid(dot + 1);
    if (!operators().contains(condition.op))
        throw RestError::syntax(QStringLiteral("failed to parse filter (%1)").arg(text),
            QStringLiteral("unknown operator \"%1\"").arg(condition.op));
    // `in` fills only `list`, whose items lose their quotes in and out of trees alike; the other
    // operators fill only `value`.
    if (condition.op == u"in")
        condition.list = parseList(value);
    else
        condition.value = inTree ? unquote(value) : value;
    return condition;
}

QList<SelectItem> parseSelectAt(const QString &text, int depth)
{
    checkNesting(depth, QStringLiteral("select parameter"));
    QList<SelectItem> items;
    // Blank text selects everything, so the result holds at least one item. parseRead relies on
    // that to tell a missing select from an empty one.
    if (text.trimmed().isEmpty()) {
        items.append(SelectItem { SelectItem::Kind::Star, {}, {}, {}, {}, false, {} });
        return items;
    }
    for (const QString &piece : splitTopLevel(text))
        items.append(parseSelectItem(piece, depth));
    return items;
}

Filter parseLogicAt(Filter::Kind kind, bool negated, const QString &text, int depth)
{
    checkNesting(depth, QStringLiteral("logic tree"));
    Filter node;
    node.kind = kind;
    node.negated = negated;
    for (const QString &raw : splitTopLevel(innerOfParens(text))) {
        QString piece = raw.trimmed();
        bool childNegated = false;
        // The opening parenthesis is part of the match, so a column called `and` can still be
        // filtered with `and.eq.1`.
        if (piece.startsWith(u"not.and(") || piece.startsWith(u"not.or(")) {
            childNegated = true;
            piece = piece.mid(4);
        }
        if (piece.startsWith(u"and(")) {
            // mid(3) drops `and` but keeps the parenthesis, which innerOfParens expects in the
            // nested call.
            node.children.append(parseLogicAt(Filter::Kind::And, childNegated, piece.mid(3), depth + 1));
        } else if (piece.startsWith(u"or(")) {
            node.children.append(parseLogicAt(Filter::Kind::Or, childNegated, piece.mid(2), depth + 1));
        } else {
            const qsizetype dot = piece.indexOf(u'.');
            if (dot <= 0)
                throw RestError::syntax(QStringLiteral("failed to parse logic tree (%1)").arg(text));
            Filter leaf;
            // A leaf's `not.` follows its column, as in `age.not.gt.5`, and ends up in the
            // Condition's `negated`; the Filter's own flag is set for and/or nodes only.
            leaf.leaf = parseOpValue(piece.left(dot), piece.mid(dot + 1), true);
            node.children.append(leaf);
        }
    }
    if (node.children.isEmpty())
        throw RestError::syntax(QStringLiteral("failed to parse logic tree (%1)").arg(text));
    return node;
}

} // namespace

QStringList parseList(const QString &text)
{
    const QString inner = innerOfParens(text);
    QStringList items;
    // `()` is a list of no items; without this return splitTopLevel would make it one empty
    // string.
    if (inner.isEmpty())
        return items;
    for (const QString &piece : splitTopLevel(inner))
        items.append(unquote(piece));
    return items;
}

QList<SelectItem> parseSelect(const QString &text)
{
    QList<SelectItem> items = parseSelectAt(text, 0);
    // Counted over the finished tree, so columns spread across many embeds add up to the same
    // limit.
    if (countItems(items) > kMaxSelectItems)
        throw RestError::syntax(QStringLiteral("failed to parse select parameter"),
            QStringLiteral("more than %1 columns").arg(kMaxSelectItems));
    return items;
}

QList<OrderTerm> parseOrder(const QString &text)
{
    QList<OrderTerm> terms;
    for (const QString &piece : splitTopLevel(text)) {
        const QStringList parts = piece.trimmed().split(u'.');
        OrderTerm term;
        term.column = parts.first();
        // An empty `order=` fails here too, as it splits into one empty piece.
        if (term.column.isEmpty() || term.column.contains(u'('))
            throw RestError::syntax(QStringLiteral("failed to parse order (%1)").arg(piece));
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString &modifier = parts[i];
            if (modifier == u"asc" && i == 1)
                term.descending = false;
            else if (modifier == u"desc" && i == 1)
                term.descending = true;
            else if (modifier == u"nullsfirst" && !term.nullsFirst)
                term.nullsFirst = true;
            else if (modifier == u"nullslast" && !term.nullsFirst)
                term.nullsFirst = false;
            else
                throw RestError::syntax(QStringLiteral("failed to parse order (%1)").arg(piece));
        }
        terms.append(term);
    }
    return terms;
}

Condition parseCondition(const QString &column, const QString &text)
{
    return parseOpValue(column, text, false);
}

Filter parseLogic(Filter::Kind kind, bool negated, const QString &text)
{
    return parseLogicAt(kind, negated, text, 0);
}

ReadQuery parseRead(const QList<std::pair<QString, QString>> &items)
{
    static const QSet<QString> ignored { QStringLiteral("select"), QStringLiteral("columns"),
        QStringLiteral("on_conflict"), QStringLiteral("apikey") };
    ReadQuery query;
    for (const auto &[key, value] : items) {
        if (key == u"select")
            query.select = parseSelect(value);
        // Compared with the whole key, before it is split at its dots.
        if (ignored.contains(key))
            continue;
        QStringList segments = key.split(u'.');
        const QString last = segments.takeLast();
        if (last.isEmpty())
            throw RestError::syntax(QStringLiteral("failed to parse filter (%1)").arg(key));
        if (last == u"or" || last == u"and") {
            // `posts.not.or` negates the tree and files it under `posts`; `not` has to go before
            // the path is joined.
            const bool negated = !segments.isEmpty() && segments.last() == u"not";
            if (negated)
                segments.removeLast();
            query.levels[segments.join(u'.')].filters.append(
                parseLogic(last == u"or" ? Filter::Kind::Or : Filter::Kind::And, negated, value));
            continue;
        }
        // The key `posts.author.limit` belongs to the path `posts.author`, a plain `limit` to the
        // empty path. Repeated filters add up, while a repeated order, limit or offset replaces
        // the earlier one.
        LevelQuery &level = query.levels[segments.join(u'.')];
        if (last == u"order") {
            level.order = parseOrder(value);
        } else if (last == u"limit") {
            level.limit = parseCount(value, QStringLiteral("limit"));
        } else if (last == u"offset") {
            level.offset = parseCount(value, QStringLiteral("offset"));
        } else {
            Filter filter;
            filter.leaf = parseCondition(last, value);
            level.filters.append(filter);
        }
    }
    if (query.select.isEmpty())
        query.select = parseSelect(QString());
    return query;
}

} // namespace quenli::gateway::rest::parser
