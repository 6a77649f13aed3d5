#pragma once

#include "gateway/realtime/table_catalog.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::gateway::realtime {

/// A subscription's row filter, "column=op.value": eq, neq, lt, lte, gt, gte
/// or in.(a,b,"c,d"). Values compare as the column's type.
class ChangeFilter {
public:
    enum class Op { Eq, Neq, Lt, Lte, Gt, Gte, In };

    /// Parses `text` against the table's columns. An empty text filters
    /// nothing. Nothing (and `error`) when malformed, naming an unknown column
    /// or holding a value the column's type cannot take.
    static std::optional<ChangeFilter> parse(const QString &text, const TableInfo &table, QString *error);

    bool isEmpty() const { return m_column.isEmpty(); }
    const QString &column() const { return m_column; }

    /// Whether `record` passes. A missing or null value never does.
    bool matches(const QJsonObject &record) const;

private:
    enum class Kind { Number, Boolean, Uuid, Time, Text, Json };
    struct Value {
        QString text;
        double number = 0;
        qint64 micros = 0;
    };

    static std::optional<Value> typed(Kind kind, const QString &text);
    int compare(const Value &left, const Value &right) const;
    std::optional<Value> recordValue(const QJsonValue &value) const;

    QString m_column;
    Op m_op = Op::Eq;
    Kind m_kind = Kind::Text;
    QList<Value> m_values;
};

} // namespace quenli::gateway::realtime
