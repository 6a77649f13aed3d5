#pragma once

#include "gateway/db/db_pool.h"

#include <QCoroTask>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace quenli::gateway::realtime {

struct ColumnInfo {
    QString name;
    QString type; // the type's own name: int8, text, uuid, timestamptz, _text, jsonb ...
    bool primaryKey = false;
};

/// What the live feed needs to know of a published table.
struct TableInfo {
    QString schema;
    QString name;
    unsigned int oid = 0;
    QList<ColumnInfo> columns; // in attribute order
    bool rowSecurity = false;
    QStringList primaryKey;
    QStringList identity; // the replica identity: the columns an old row keeps
    bool masked = false; // subscribers get the row as masked.<name>(row) gives it to them

    const ColumnInfo *column(const QString &columnName) const;
};

using TablePtr = std::shared_ptr<const TableInfo>;

/// The tables of the "supabase_realtime" publication and the columns each
/// role may read, looked up once and kept.
class TableCatalog {
public:
    explicit TableCatalog(db::DbPool &pool);

    /// The published table, or null when there is no such published table.
    [[nodiscard]] QCoro::Task<TablePtr> table(QString schema, QString name);

    /// Every published table of `schema`.
    [[nodiscard]] QCoro::Task<QList<TablePtr>> tablesOf(QString schema);

    /// The columns `role` may SELECT.
    [[nodiscard]] QCoro::Task<QSet<QString>> readableColumns(TablePtr table, QString role);

private:
    [[nodiscard]] QCoro::Task<QList<TablePtr>> load(QString schema, QString name);

    db::DbPool &m_pool;
    QHash<QString, TablePtr> m_tables;
    QHash<QString, QSet<QString>> m_readable;
};

} // namespace quenli::gateway::realtime
