/*
 * Builds the JSON that describes one change to one subscriber. changeData starts with the table's
 * description and the readable columns, then either stops with an error or adds the rows, cut down
 * to what may be read and, past the size limit, to short values. Errors travel inside the data, so
 * the caller gets an object in each case.
 */
#include "gateway/realtime/change_payload.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quenli::gateway::realtime {

namespace {

// Measured as compact JSON, quotes included: a plain ASCII string of 62 characters just fits.
constexpr qsizetype kShortValueBytes = 64;

QJsonObject only(const QJsonObject &row, const QSet<QString> &columns)
{
    QJsonObject kept;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        if (columns.contains(it.key()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

// A JSON document holds only an array or an object, so the value is wrapped in an array and the
// two brackets are taken off again: "abc" is written as ["abc"], 7 bytes, and counts 5.
qsizetype jsonSize(const QJsonValue &value)
{
    return QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact).size() - 2;
}

QJsonObject shortValues(const QJsonObject &row)
{
    QJsonObject kept;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        if (jsonSize(it.value()) <= kShortValueBytes)
            kept.insert(it.key(), it.value());
    }
    return kept;
}

} // namespace

// An empty primary key counts as readable, since there is no column to fail the test; changeData
// therefore checks for a missing key first.
bool keyReadable(const TableInfo &table, const QSet<QString> &readable)
{
    return std::all_of(table.primaryKey.cbegin(), table.primaryKey.cend(),
        [&](const QString &column) { return readable.contains(column); });
}

QJsonObject changeData(const Change &change, const QSet<QString> &readable, qint64 maxBytes)
{
    const TableInfo &table = *change.table;
    QJsonArray columns;
    for (const ColumnInfo &column : table.columns) {
        if (readable.contains(column.name))
            columns.append(
                QJsonObject { { QStringLiteral("name"), column.name }, { QStringLiteral("type"), column.type } });
    }
    QJsonObject data { { QStringLiteral("schema"), table.schema }, { QStringLiteral("table"), table.name },
        { QStringLiteral("commit_timestamp"), change.commitTimestamp }, { QStringLiteral("type"), change.type },
        { QStringLiteral("columns"), columns }, { QStringLiteral("errors"), QJsonValue::Null } };
    if (table.primaryKey.isEmpty()) {
        data.insert(QStringLiteral("errors"), QJsonArray { QStringLiteral("Error 400: Bad Request, no primary key") });
        return data;
    }
    if (!keyReadable(table, readable)) {
        data.insert(QStringLiteral("errors"), QJsonArray { QStringLiteral("Error 401: Unauthorized") });
        return data;
    }
    QJsonObject record;
    QJsonObject oldRecord;
    if (change.type != u"DELETE")
        record = only(change.record, readable);
    if (change.type != u"INSERT") {
        // Under row security a delete tells no more than the key: most
        // deletes reach their subscribers unchecked.
        const bool keyOnly = change.type == u"DELETE" && table.rowSecurity;
        // The key columns are known to be readable by now, so a key-only delete still identifies
        // its row.
        oldRecord = only(
            change.oldRecord, keyOnly ? QSet<QString>(table.primaryKey.cbegin(), table.primaryKey.cend()) : readable);
        oldRecord = only(oldRecord, readable);
    }
    // Both rows count together against the limit. The row a change does not have is still an empty
    // object here and adds 2 bytes.
    const qsizetype size = jsonSize(record) + jsonSize(oldRecord);
    if (size > maxBytes) {
        // Long values are dropped whole, not shortened, so a column missing from the row goes with
        // the 413 error.
        record = shortValues(record);
        oldRecord = shortValues(oldRecord);
        data.insert(QStringLiteral("errors"), QJsonArray { QStringLiteral("Error 413: Payload Too Large") });
    }
    if (change.type != u"DELETE")
        data.insert(QStringLiteral("record"), record);
    if (change.type != u"INSERT")
        data.insert(QStringLiteral("old_record"), oldRecord);
    return data;
}

} // namespace quenli::gateway::realtime
