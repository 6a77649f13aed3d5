#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::gateway::rest {

/// One entry of `select=`: a column, `*`, or an embedded resource.
struct SelectItem {
    enum class Kind { Star, Column, Embed };
    Kind kind = Kind::Column;
    QString name; // column, or the relation / foreign-key column to embed
    QString alias; // output key; empty means `name`
    QString cast; // `::type`, checked to be a plain type name
    QStringList hints; // `!fk_name` or `!column`
    bool inner = false; // `!inner`
    QList<SelectItem> children;

    QString outputName() const { return alias.isEmpty() ? name : alias; }
};

/// `column op value`, e.g. `id=eq.5` or `name.ilike."%a,b%"` inside a tree.
struct Condition {
    QString column;
    QString op; // eq neq gt gte lt lte like ilike match imatch is isdistinct in
    bool negated = false;
    QString value;
    QStringList list; // the items of `in.(...)`
};

/// A filter tree: a leaf condition or an and/or of children.
struct Filter {
    enum class Kind { Leaf, And, Or };
    Kind kind = Kind::Leaf;
    bool negated = false;
    Condition leaf;
    QList<Filter> children;
};

struct OrderTerm {
    QString column;
    bool descending = false;
    std::optional<bool> nullsFirst;
};

/// Filters and modifiers of one resource level: the top (path "") or an
/// embed (path "alias" or "alias.child").
struct LevelQuery {
    QList<Filter> filters; // ANDed
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
};

/// A parsed read: what to return and which rows.
struct ReadQuery {
    QList<SelectItem> select;
    QHash<QString, LevelQuery> levels; // keyed by the dotted embed path
};

} // namespace quenli::gateway::rest
