#pragma once

#include "gateway/db/transaction.h"

#include <QCoroTask>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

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

/// The exposed schema's tables, keys and functions as the catalog held them
/// at one moment. Never changes once loaded: a request keeps the snapshot it
/// started with for its whole life, whatever reloads happen meanwhile.
/// Every identifier the REST layer puts into SQL is looked up here first.
class SchemaSnapshot {
public:
    [[nodiscard]] static QCoro::Task<std::shared_ptr<const SchemaSnapshot>> load(
        db::DbPool &pool, QString schema = QStringLiteral("public"));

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

using SchemaRef = std::shared_ptr<const SchemaSnapshot>;

/// The newest snapshot for one thread's requests: loaded on first use, and
/// again (at most once a second) when a request names something its
/// snapshot lacks, since tables may appear after start. One load at a time:
/// requests that need one while it runs wait for the same load.
class SchemaCache : public QObject {
    Q_OBJECT
public:
    explicit SchemaCache(db::DbPool &pool, QString schema = QStringLiteral("public"));
    ~SchemaCache() override;

    const QString &schema() const { return m_schema; }

    /// The loaded snapshot, loading it if there is none yet.
    [[nodiscard]] QCoro::Task<SchemaRef> current();

    /// A snapshot newer than `lacking`, which misses a name a request asked
    /// for; `lacking` again when the last load was under a second ago.
    [[nodiscard]] QCoro::Task<SchemaRef> refreshed(SchemaRef lacking);

signals:
    void loadEnded();

private:
    struct Load;

    [[nodiscard]] QCoro::Task<SchemaRef> join();
    QCoro::Task<> run(std::shared_ptr<Load> load);

    db::DbPool &m_pool;
    QString m_schema;
    SchemaRef m_snapshot;
    std::shared_ptr<Load> m_load; // the one running, if any
    QElapsedTimer m_sinceLoad;
};

/// `"name"`, with embedded quotes doubled.
QString quoteIdent(QStringView name);

} // namespace quenli::gateway::rest
