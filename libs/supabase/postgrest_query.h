#pragma once

#include "supabase/filter.h"
#include "supabase/http.h"

#include <QCoroTask>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <optional>

namespace quenli::core {
class PostgrestError;
}

namespace quenli::supabase {

class SupabaseClient;

enum class Order { Descending, Ascending };
enum class Nulls { Last, First };

struct UpsertOptions {
    /// Columns of the unique constraint to merge on; empty: the primary key.
    QStringList onConflict;
    /// Skip conflicting rows instead of merging them.
    bool ignoreDuplicates = false;
};

/// A REST query on one table, built by chaining:
///   client.from("users").select("id,username").eq("id", id).single()
///   client.from("messages").update(row).eq("id", id).select().execute()
/// A write returns the written rows only after select(); an empty result of
/// a returning update or delete means no row was visible to change.
/// Errors are core::PostgrestError with the server's code and HTTP status.
class PostgrestQuery {
public:
    PostgrestQuery(SupabaseClient *client, QString table);

    /// Reads `columns` (embeds, aliases and hints included); after a write,
    /// asks for the written rows with these columns.
    PostgrestQuery &select(const QString &columns = QStringLiteral("*"));
    PostgrestQuery &insert(const QJsonObject &row);
    PostgrestQuery &insert(const QJsonArray &rows);
    PostgrestQuery &upsert(const QJsonObject &row, const UpsertOptions &options = {});
    PostgrestQuery &upsert(const QJsonArray &rows, const UpsertOptions &options = {});
    PostgrestQuery &update(const QJsonObject &values);
    PostgrestQuery &remove();

    PostgrestQuery &filter(const Condition &condition);
    PostgrestQuery &eq(const QString &column, const FilterValue &value) { return filter(Condition::eq(column, value)); }
    PostgrestQuery &neq(const QString &column, const FilterValue &value)
    {
        return filter(Condition::neq(column, value));
    }
    PostgrestQuery &lt(const QString &column, const FilterValue &value) { return filter(Condition::lt(column, value)); }
    PostgrestQuery &gt(const QString &column, const FilterValue &value) { return filter(Condition::gt(column, value)); }
    PostgrestQuery &ilike(const QString &column, const FilterValue &pattern)
    {
        return filter(Condition::ilike(column, pattern));
    }
    PostgrestQuery &in(const QString &column, const QList<FilterValue> &values)
    {
        return filter(Condition::in(column, values));
    }
    PostgrestQuery &in(const QString &column, const QStringList &values);
    PostgrestQuery &is(const QString &column, Is value) { return filter(Condition::is(column, value)); }
    PostgrestQuery &notIs(const QString &column, Is value) { return filter(Condition::is(column, value).negated()); }
    /// "or=(...)": any of the conditions (each may be an and/or tree).
    PostgrestQuery &or_(std::initializer_list<Condition> conditions) { return filter(Condition::anyOf(conditions)); }
    PostgrestQuery &or_(const QList<Condition> &conditions) { return filter(Condition::anyOf(conditions)); }

    PostgrestQuery &order(const QString &column, Order order = Order::Descending, Nulls nulls = Nulls::Last);
    PostgrestQuery &limit(int count);

    /// All rows (a write without select() gives none).
    [[nodiscard]] QCoro::Task<QJsonArray> execute() const;
    /// Exactly one row; otherwise PostgrestError with code "PGRST116". The
    /// server decides (writes are rolled back on a mismatch).
    [[nodiscard]] QCoro::Task<QJsonObject> single() const;
    /// None or one row; more than one is PostgrestError "PGRST116".
    [[nodiscard]] QCoro::Task<std::optional<QJsonObject>> maybeSingle() const;

    /// The request this query sends. `object`: ask the server for a single
    /// object; `rows`: a write returns its rows even without select().
    HttpRequest toRequest(bool object = false, bool rows = false) const;

private:
    enum class Verb { Read, Insert, Upsert, Update, Delete };

    QPointer<SupabaseClient> m_client;
    QString m_table;
    Verb m_verb = Verb::Read;
    std::optional<QString> m_select;
    QList<QPair<QString, QString>> m_filters;
    QStringList m_order;
    std::optional<int> m_limit;
    QByteArray m_body;
    QStringList m_columns; // bulk insert: the union of keys
    UpsertOptions m_upsert;
};

/// The REST error of a non-2xx answer.
core::PostgrestError postgrestErrorFrom(const HttpResponse &response);

} // namespace quenli::supabase
