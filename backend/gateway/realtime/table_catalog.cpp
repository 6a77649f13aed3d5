/*
 * Reads the shape of published tables from the Postgres system catalogs and keeps it in memory,
 * along with the columns each role may select. A lookup of one table tries m_tables first and goes
 * to the database on a miss, while a lookup of a whole schema queries each time; both go through
 * load(), which fills m_tables. Column rights are cached apart, by table oid and role.
 */
#include "gateway/realtime/table_catalog.h"

#include "gateway/db/transaction.h"

namespace quenli::gateway::realtime {

namespace {

QString keyOf(const QString &schema, const QString &name)
{
    return schema + u'.' + name;
}

} // namespace

// The pointer leads into `columns`, so it is good only while this TableInfo lives and its list is
// unchanged.
const ColumnInfo *TableInfo::column(const QString &columnName) const
{
    for (const ColumnInfo &info : columns) {
        if (info.name == columnName)
            return &info;
    }
    return nullptr;
}

TableCatalog::TableCatalog(db::DbPool &pool)
    : m_pool(pool)
{
}

QCoro::Task<TablePtr> TableCatalog::table(QString schema, QString name)
{
    // Only tables that were found are in the hash, so an unknown name is queried again on each
    // call and is found once it has been published.
    if (const TablePtr known = m_tables.value(keyOf(schema, name)))
        co_return known;
    const QList<TablePtr> found = co_await load(schema, name);
    co_return found.isEmpty() ? TablePtr() : found.first();
}

QCoro::Task<QList<TablePtr>> TableCatalog::tablesOf(QString schema)
{
    // The null name makes load() drop its filter by table. The entries it finds replace those in
    // m_tables, while callers holding an older TablePtr keep their unchanged snapshot.
    co_return co_await load(schema, QString());
}

QCoro::Task<QList<TablePtr>> TableCatalog::load(QString schema, QString name)
{
    db::Transaction tx = co_await db::Transaction::beginPrivileged(m_pool);
    QList<db::PgParam> params { db::PgParam(schema), name.isNull() ? db::PgParam() : db::PgParam(name) };
    // One row comes back per live column, with the table's own facts repeated in each. The left
    // joins keep tables without a primary key or replica index, and coalesce turns their nulls
    // into false. The identity follows relreplident: every column for 'f', the chosen index for
    // 'i', the primary key for 'd', otherwise none. A table counts as masked when schema masked
    // has a function of its name whose first argument is the table's row type.
    const db::PgResult rows = co_await tx.exec(
        QByteArrayLiteral("select c.oid, p.tablename, c.relrowsecurity, a.attname, t.typname,"
                          "       coalesce(a.attnum = any (pk.indkey), false),"
                          "       case c.relreplident when 'f' then true"
                          "                           when 'i' then coalesce(a.attnum = any (ri.indkey), false)"
                          "                           when 'd' then coalesce(a.attnum = any (pk.indkey), false)"
                          "                           else false end,"
                          "       exists (select 1 from pg_proc f join pg_namespace fn on fn.oid = f.pronamespace"
                          "                where fn.nspname = 'masked' and f.proname = c.relname"
                          "                  and f.proargtypes[0] = c.reltype)"
                          "  from pg_publication_tables p"
                          "  join pg_namespace n on n.nspname = p.schemaname"
                          "  join pg_class c on c.relnamespace = n.oid and c.relname = p.tablename"
                          "  join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped"
                          "  join pg_type t on t.oid = a.atttypid"
                          "  left join pg_index pk on pk.indrelid = c.oid and pk.indisprimary"
                          "  left join pg_index ri on ri.indrelid = c.oid and ri.indisreplident"
                          " where p.pubname = 'supabase_realtime' and p.schemaname = $1"
                          "   and ($2::text is null or p.tablename = $2)"
                          " order by p.tablename, a.attnum"),
        params);
    co_await tx.rollback();

    QList<TablePtr> tables;
    std::shared_ptr<TableInfo> current;
    // Files the table built so far. It runs at each change of table and once more after the loop,
    // without which the last table would be lost; with no rows at all it does nothing.
    auto finish = [&] {
        if (!current)
            return;
        m_tables.insert(keyOf(current->schema, current->name), current);
        tables.append(current);
    };
    for (int row = 0; row < rows.rows(); ++row) {
        const QString tableName = rows.text(row, 1);
        // Comparing with the previous row is enough because the query orders by table name: rows
        // for a, a, b make two tables, with two columns and one.
        if (!current || current->name != tableName) {
            finish();
            current = std::make_shared<TableInfo>();
            current->schema = schema;
            current->name = tableName;
            current->oid = rows.value(row, 0).toUInt();
            current->rowSecurity = rows.value(row, 2) == "t";
            current->masked = rows.value(row, 7) == "t";
        }
        ColumnInfo column { rows.text(row, 3), rows.text(row, 4), rows.value(row, 5) == "t" };
        if (column.primaryKey)
            current->primaryKey.append(column.name);
        if (rows.value(row, 6) == "t")
            current->identity.append(column.name);
        current->columns.append(std::move(column));
    }
    finish();
    co_return tables;
}

QCoro::Task<QSet<QString>> TableCatalog::readableColumns(TablePtr table, QString role)
{
    const QString key = QString::number(table->oid) + u'/' + role;
    // An iterator tells a cached empty set, for a role that may read nothing, from a missing
    // entry. The set is copied out here, and the iterator is not used after a co_await, when
    // another call may have changed the hash.
    const auto known = m_readable.constFind(key);
    if (known != m_readable.constEnd())
        co_return *known;
    db::Transaction tx = co_await db::Transaction::beginPrivileged(m_pool);
    QList<db::PgParam> params { db::PgParam(QByteArray::number(table->oid)), db::PgParam(role) };
    // has_column_privilege is also true when the right was granted on the whole table, so both
    // kinds of grant are covered.
    const db::PgResult rows
        = co_await tx.exec(QByteArrayLiteral("select a.attname from pg_attribute a"
                                             " where a.attrelid = $1::oid and a.attnum > 0 and not a.attisdropped"
                                             "   and has_column_privilege($2::text, a.attrelid, a.attnum, 'SELECT')"),
            params);
    co_await tx.rollback();
    QSet<QString> readable;
    for (int row = 0; row < rows.rows(); ++row)
        readable.insert(rows.text(row, 0));
    m_readable.insert(key, readable);
    co_return readable;
}

} // namespace quenli::gateway::realtime
