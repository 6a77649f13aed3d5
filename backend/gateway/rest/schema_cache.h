#pragma once

#include "gateway/db/transaction.h"

#include <QCoroTask>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::gateway::rest {

struct Column {
    QString name;
    QString type; // format_type(): "uuid", "timestamp with time zone", "uuid[]"
    bool hasDefault = false;
};

struct Table {
    QString name;
    QList<Column> columns;
    QStringList primaryKey;
    bool masked = false; // clients read it through masked.<name>(row), which hides what they may not see

    const Column *column(QStringView name) const;
};

/// A foreign key: table.columns reference target.targetColumns.
struct ForeignKey {
    QString name;
    QString table;
    QStringList columns;
    QString target;
    QStringList targetColumns;
};

struct Function {
    QString name;
    QStringList argNames; // input arguments, in order
    QStringList argTypes;
    int argsWithDefaults = 0; // the last N inputs may be left out
    bool returnsSet = false;
    bool returnsVoid = false;
    bool returnsRows = false; // composite or TABLE(...): filterable rows
    QStringList resultColumns; // when returnsRows
    QString resultTable; // when it returns a table's row type
};

/// The exposed schema's tables, keys and functions, read from the catalog.
/// Every identifier the REST layer puts into SQL is looked up here first.
class SchemaCache {
public:
    explicit SchemaCache(QString schema = QStringLiteral("public"));

    [[nodiscard]] QCoro::Task<> load(db::DbPool &pool);

    const QString &schema() const { return m_schema; }
    const Table *table(QStringView name) const;
    QList<const Function *> functions(QStringView name) const;
    const QList<ForeignKey> &foreignKeys() const { return m_foreignKeys; }

private:
    QString m_schema;
    QHash<QString, Table> m_tables;
    QMultiHash<QString, Function> m_functions;
    QList<ForeignKey> m_foreignKeys;
};

/// `"name"`, with embedded quotes doubled.
QString quoteIdent(QStringView name);

} // namespace quenli::gateway::rest
