#pragma once

#include "gateway/db/pg_result.h"
#include "gateway/rest/query.h"
#include "gateway/rest/schema_cache.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace quenli::gateway::rest {

/// What a level reads from: a table, or the rows of a function.
struct Resource {
    QString name;
    QStringList columns;
    const Table *table = nullptr; // for relationships; null for plain function rows

    bool hasColumn(QStringView column) const { return columns.contains(column); }
};

/// What to write, already parsed from the body.
struct WriteRequest {
    QJsonArray rows; // objects; one for PATCH
    QStringList columns; // the keys written, each a catalog column
    QStringList onConflict; // empty: the primary key
    enum class Resolution { None, Merge, Ignore } resolution = Resolution::None;
};

/// Builds one SQL statement per request from catalog-checked identifiers
/// (always quoted) and bound parameters (never spliced). Every statement
/// answers one row: (row count, JSON array text, first element text).
/// Throws RestError for unknown names and unresolvable embeds.
class SqlBuilder {
public:
    explicit SqlBuilder(const SchemaSnapshot &cache)
        : m_cache(cache)
    {
    }

    QString read(const Resource &resource, const ReadQuery &query);
    QString insert(const Table &table, const WriteRequest &write, const ReadQuery &query);
    QString update(const Table &table, const WriteRequest &write, const ReadQuery &query);
    QString remove(const Table &table, const ReadQuery &query);

    /// A function call with named arguments taken from `args`. Rows come back
    /// as the usual triple; a scalar as one JSON text column.
    QString call(const Function &function, const QJsonObject &args, const ReadQuery &query);

    const QList<db::PgParam> &params() const { return m_params; }

    /// The resource a function's rows form.
    Resource resourceOf(const Function &function) const;
    Resource resourceOf(const Table &table) const;

private:
    struct LevelSql {
        QString columns;
        QString where;
        QString tail; // order by / limit / offset
    };
    struct Relationship {
        const Table *target = nullptr;
        bool toOne = false;
        QList<std::pair<QString, QString>> pairs; // (parent column, child column)
    };

    LevelSql level(const Resource &resource, const QList<SelectItem> &items, const ReadQuery &query,
        const QString &path, const QString &alias);
    QString filterSql(const Filter &filter, const Resource &resource, const QString &alias,
        const QHash<QString, QString> &embedExists);
    QString conditionSql(const Condition &condition, const Resource &resource, const QString &alias,
        const QHash<QString, QString> &embedExists);
    QString orderSql(const QList<OrderTerm> &order, const Resource &resource, const QString &alias);
    Relationship resolve(const Table &parent, const SelectItem &item) const;
    /// What a read of the resource selects from: the table, or its rows as
    /// the caller may see them.
    QString readSource(const Resource &resource) const;
    QString wrap(const QString &source, const Resource &resource, const ReadQuery &query, bool modifiers);
    QString whereOnly(const Resource &resource, const ReadQuery &query, const QString &alias);
    void checkLevels(const ReadQuery &query) const;

    QString bind(const QString &value);
    QString bindJson(const QJsonValue &value);
    QString nextAlias() { return QStringLiteral("t%1").arg(m_aliases++); }
    QString qualified(const QString &name) const;

    const SchemaSnapshot &m_cache;
    QList<db::PgParam> m_params;
    int m_aliases = 0;
    bool m_topIsWrite = false; // a write's output: its top-level filters already chose the rows
    QSet<QString> m_seenPaths;
};

/// 42703 "column x.y does not exist" as PostgREST reports an unknown column.
[[noreturn]] void throwUnknownColumn(const QString &resource, const QString &column);

} // namespace quenli::gateway::rest
