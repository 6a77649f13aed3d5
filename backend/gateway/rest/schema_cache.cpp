/*
 * Reads tables, keys and functions of one schema from PostgreSQL's catalogs into a snapshot and
 * shares it between requests. SchemaSnapshot::load runs the three queries and assembles the maps;
 * SchemaCache hands out the current snapshot, and current and refreshed go through join when a
 * load is needed. At most one load is under way per cache, and requests that arrive meanwhile wait
 * for it. A newer snapshot replaces the reference, not the contents, so holders of the old one can
 * go on using it.
 */
#include "gateway/rest/schema_cache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <QCoroSignal>

namespace quenli::gateway::rest {

namespace {

// Text that is not a JSON array gives an empty list, and an element that is not a string becomes
// an empty string, so positions are kept.
QStringList stringList(const QByteArray &json)
{
    QStringList out;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array())
        out.append(value.toString());
    return out;
}

// One row per column, in declared order; load reads the fields by position, so the select list and
// its indexes must change together. The last field is true if schema masked has a function named
// like the relation whose first argument is the relation's row type.
const QByteArray columnsSql = R"(
select c.relname, a.attname, format_type(a.atttypid, a.atttypmod),
       (a.atthasdef or a.attidentity <> '' or a.attgenerated <> ''),
       exists (select 1 from pg_proc f join pg_namespace fn on fn.oid = f.pronamespace
               where fn.nspname = 'masked' and f.proname = c.relname and f.proargtypes[0] = c.reltype)
from pg_class c
join pg_namespace n on n.oid = c.relnamespace
join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
where n.nspname = $1 and c.relkind in ('r', 'v', 'm', 'p', 'f')
order by c.relname, a.attnum)";

// Ordinality keeps the columns in key order, so the two lists of a foreign key pair up by index.
// Foreign keys that lead to another schema are left out.
const QByteArray keysSql = R"(
select c.relname, con.contype, con.conname,
       array_to_json(array(select a.attname from unnest(con.conkey) with ordinality k(num, ord)
                           join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.num
                           order by k.ord))::text,
       fc.relname,
       array_to_json(array(select a.attname from unnest(con.confkey) with ordinality k(num, ord)
                           join pg_attribute a on a.attrelid = con.confrelid and a.attnum = k.num
                           order by k.ord))::text
from pg_constraint con
join pg_class c on c.oid = con.conrelid
join pg_namespace n on n.oid = c.relnamespace
left join pg_class fc on fc.oid = con.confrelid
left join pg_namespace fn on fn.oid = fc.relnamespace
where n.nspname = $1 and (con.contype = 'p' or (con.contype = 'f' and fn.nspname = $1))
order by con.conname)";

// proallargtypes is null when all arguments are inputs, hence the fallback to proargtypes. prokind
// 'f' leaves out procedures, aggregates and window functions.
const QByteArray functionsSql = R"(
select p.proname,
       coalesce(array_to_json(p.proargnames), '[]')::text,
       coalesce(array_to_json(p.proargmodes::text[]), '[]')::text,
       array_to_json(array(select format_type(t, null)
                           from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) with ordinality u(t, ord)
                           order by ord))::text,
       p.pronargdefaults, p.proretset, p.prorettype = 'void'::regtype, rt.typtype = 'c' or rt.oid = 'record'::regtype,
       coalesce(rc.relname, ''),
       array_to_json(array(select a.attname from pg_attribute a
                           where a.attrelid = rt.typrelid and a.attnum > 0 and not a.attisdropped
                           order by a.attnum))::text,
       rn.nspname = $1
from pg_proc p
join pg_namespace n on n.oid = p.pronamespace
join pg_type rt on rt.oid = p.prorettype
left join pg_class rc on rc.oid = rt.typrelid
left join pg_namespace rn on rn.oid = rc.relnamespace
where n.nspname = $1 and p.prokind = 'f')";

} // namespace

QString quoteIdent(QStringView name)
{
    // Inner quotes are doubled before the outer ones are added: a"b becomes "a""b".
    QString out = name.toString();
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

const Column *Table::column(QStringView name) const
{
    for (const Column &candidate : columns) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

// The pointer leads into this snapshot and is valid only as long as the snapshot is held; null
// means an unknown name.
const Table *SchemaSnapshot::table(QStringView name) const
{
    const auto it = m_tables.constFind(name.toString());
    return it == m_tables.cend() ? nullptr : &*it;
}

QList<const Function *> SchemaSnapshot::functions(QStringView name) const
{
    QList<const Function *> out;
    // QMultiHash keeps entries with equal keys next to each other, so the walk can stop at the
    // first other key. It yields all overloads of the name.
    for (auto it = m_functions.constFind(name.toString()); it != m_functions.cend() && it.key() == name; ++it)
        out.append(&*it);
    return out;
}

QCoro::Task<SchemaRef> SchemaSnapshot::load(db::DbPool &pool, QString schema)
{
    db::Transaction tx = co_await db::Transaction::beginPrivileged(pool);
    QList<db::PgParam> params;
    params << db::PgParam(schema);
    const db::PgResult columns = co_await tx.exec(columnsSql, params);
    const db::PgResult keys = co_await tx.exec(keysSql, params);
    const db::PgResult functions = co_await tx.exec(functionsSql, params);
    co_await tx.commit();

    QHash<QString, Table> tables;
    for (int row = 0; row < columns.rows(); ++row) {
        // The first row of a relation creates its entry and later rows add columns to it, so a
        // relation without columns is not found at all.
        Table &table = tables[columns.text(row, 0)];
        table.name = columns.text(row, 0);
        table.masked = columns.value(row, 4) == "t";
        table.columns.append({ columns.text(row, 1), columns.text(row, 2), columns.value(row, 3) == "t" });
    }
    QList<ForeignKey> foreignKeys;
    for (int row = 0; row < keys.rows(); ++row) {
        const QString table = keys.text(row, 0);
        if (keys.value(row, 1) == "p") {
            tables[table].primaryKey = stringList(keys.value(row, 3));
        } else {
            foreignKeys.append({ keys.text(row, 2), table, stringList(keys.value(row, 3)), keys.text(row, 4),
                stringList(keys.value(row, 5)) });
        }
    }
    QMultiHash<QString, Function> functionMap;
    for (int row = 0; row < functions.rows(); ++row) {
        Function function;
        function.name = functions.text(row, 0);
        const QStringList names = stringList(functions.value(row, 1));
        const QStringList modes = stringList(functions.value(row, 2));
        const QStringList types = stringList(functions.value(row, 3));
        QStringList outputs;
        for (qsizetype i = 0; i < types.size(); ++i) {
            // No modes means that all arguments are inputs. Mode b is input and output at once and
            // lands in both lists; t marks a column of RETURNS TABLE. Types i, t, t thus give one
            // argument and two outputs.
            const QString mode = modes.isEmpty() ? QStringLiteral("i") : modes.value(i);
            const QString name = names.value(i);
            if (mode == u"i" || mode == u"b" || mode == u"v") {
                function.argNames.append(name);
                function.argTypes.append(types[i]);
            }
            if (mode == u"o" || mode == u"b" || mode == u"t")
                outputs.append(name);
        }
        function.argsWithDefaults = functions.value(row, 4).toInt();
        function.returnsSet = functions.value(row, 5) == "t";
        function.returnsVoid = functions.value(row, 6) == "t";
        const bool composite = functions.value(row, 7) == "t";
        // Output names take precedence over the return type's own attributes, as a plain record
        // has none to offer.
        function.returnsRows = composite || !outputs.isEmpty();
        function.resultColumns = outputs.isEmpty() ? stringList(functions.value(row, 9)) : outputs;
        if (functions.value(row, 10) == "t")
            function.resultTable = functions.text(row, 8);
        functionMap.insert(function.name, function);
    }
    // Filled after all three results are read, so a failing query throws before a half-built
    // snapshot can get out.
    auto snapshot = std::make_shared<SchemaSnapshot>();
    snapshot->m_schema = std::move(schema);
    snapshot->m_tables = std::move(tables);
    snapshot->m_foreignKeys = std::move(foreignKeys);
    snapshot->m_functions = std::move(functionMap);
    co_return snapshot;
}

// The state of one load, shared by run and the requests waiting for it. ended is set on failure
// too, so exactly one of snapshot and failure is there to read afterwards.
struct SchemaCache::Load {
    bool ended = false;
    SchemaRef snapshot;
    std::exception_ptr failure;
};

SchemaCache::SchemaCache(db::DbPool &pool, QString schema)
    : m_pool(pool)
    , m_schema(std::move(schema))
{
}

SchemaCache::~SchemaCache() = default;

// Every co_return below names a copy: QCoro's promise moves from an lvalue
// it is given, which would empty the cache's own reference.
QCoro::Task<SchemaRef> SchemaCache::current()
{
    if (m_snapshot)
        co_return SchemaRef(m_snapshot);
    co_return co_await join();
}

// `lacking` is the snapshot in which the caller missed a name. Within a second of the last load it
// is handed back as it is, so repeated requests for unknown names do not reload each time: a miss
// after 300 ms gets it back, one after 1200 ms starts a load.
QCoro::Task<SchemaRef> SchemaCache::refreshed(SchemaRef lacking)
{
    if (m_snapshot && m_snapshot != lacking)
        co_return SchemaRef(m_snapshot); // another request reloaded it meanwhile
    if (!m_load && m_sinceLoad.isValid() && m_sinceLoad.elapsed() < 1000)
        co_return std::move(lacking);
    co_return co_await join();
}

QCoro::Task<SchemaRef> SchemaCache::join()
{
    // The local reference keeps the result readable after run has cleared m_load. The loop tests
    // this load's own flag, because the signal does not say which load ended, and it does not wait
    // at all if the load is already over.
    std::shared_ptr<Load> load = m_load;
    if (!load) {
        load = m_load = std::make_shared<Load>();
        run(load);
    }
    while (!load->ended)
        co_await qCoro(this, &SchemaCache::loadEnded);
    if (load->failure)
        std::rethrow_exception(load->failure);
    co_return SchemaRef(load->snapshot);
}

// Runs apart from any request, so one that goes away leaves the others
// their load; its failure reaches every request that waited for it.
QCoro::Task<> SchemaCache::run(std::shared_ptr<Load> load)
{
    QPointer<SchemaCache> self(this);
    try {
        load->snapshot = co_await SchemaSnapshot::load(m_pool, m_schema);
    } catch (...) {
        load->failure = std::current_exception();
    }
    load->ended = true;
    // The cache may have been destroyed during the load; from here on its members are touched, so
    // this check has to come first.
    if (!self)
        co_return;
    // A failed load leaves the previous snapshot in use, but still restarts the one-second timer.
    if (load->snapshot)
        m_snapshot = load->snapshot;
    m_sinceLoad.start();
    // Cleared before the signal, so a request that resumes on it and needs another load starts a
    // new one instead of joining the one that has ended.
    m_load.reset();
    emit loadEnded();
}

} // namespace quenli::gateway::rest
