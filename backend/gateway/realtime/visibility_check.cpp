#include "gateway/realtime/visibility_check.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace quenli::gateway::realtime {

namespace {

// Below this a slice costs more in round trips than it saves.
constexpr qsizetype kMinSlice = 8;

QByteArray jsonArray(const QList<QByteArray> &items)
{
    QByteArray array = "[";
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            array += ',';
        array += items.at(i);
    }
    array += ']';
    return array;
}

} // namespace

VisibilityCheck::VisibilityCheck(db::DbPool &pool)
    : m_pool(pool)
{
}

qsizetype VisibilityCheck::sliceSize(qsizetype entries) const
{
    const qsizetype connections = std::max(1, m_pool.size());
    return std::max(kMinSlice, (entries + connections - 1) / connections);
}

QCoro::Task<QList<bool>> VisibilityCheck::run(TablePtr table, QJsonObject row, QList<QByteArray> claims, bool gone)
{
    const QByteArray rowJson = QJsonDocument(row).toJson(QJsonDocument::Compact);
    const qsizetype size = sliceSize(claims.size());
    // Started together (tasks run until their first wait), awaited in order.
    std::vector<QCoro::Task<QList<bool>>> slices;
    for (qsizetype from = 0; from < claims.size(); from += size)
        slices.push_back(slice(table->oid, rowJson, claims.mid(from, size), gone));
    QList<bool> answers;
    answers.reserve(claims.size());
    for (QCoro::Task<QList<bool>> &part : slices)
        answers += co_await std::move(part);
    co_return answers;
}

QCoro::Task<QList<bool>> VisibilityCheck::slice(unsigned int table, QByteArray row, QList<QByteArray> claims, bool gone)
{
    db::DbLease lease = co_await m_pool.acquire();
    QList<db::PgParam> params { db::PgParam(QByteArray::number(table)), db::PgParam(row),
        db::PgParam(jsonArray(claims)) };
    const QByteArray probe
        = gone ? QByteArrayLiteral("realtime.was_visible_to") : QByteArrayLiteral("realtime.visible_to");
    // A statement of its own: the roles and claims the probe takes last until its end.
    const db::PgResult result = co_await lease.connection()->exec("select array_to_string(" + probe
            + "($1::oid::regclass, $2::jsonb, array(select jsonb_array_elements($3::jsonb))), ',')",
        params);
    QList<bool> answers;
    for (const QByteArray &flag : result.value(0, 0).split(','))
        answers.append(flag == "true" || flag == "t");
    // A short answer would shift every later subscriber's flag.
    if (answers.size() != claims.size())
        throw db::PgError(QStringLiteral("XX000"), QStringLiteral("the visibility check answered for the wrong count"));
    co_return answers;
}

QCoro::Task<QList<std::optional<QJsonObject>>> VisibilityCheck::masked(
    TablePtr table, QJsonObject record, QJsonObject oldValues, QList<QByteArray> claims)
{
    const QByteArray recordJson = QJsonDocument(record).toJson(QJsonDocument::Compact);
    const QByteArray oldJson
        = oldValues.isEmpty() ? QByteArray() : QJsonDocument(oldValues).toJson(QJsonDocument::Compact);
    const qsizetype size = sliceSize(claims.size());
    std::vector<QCoro::Task<QList<std::optional<QJsonObject>>>> slices;
    for (qsizetype from = 0; from < claims.size(); from += size)
        slices.push_back(maskedSlice(table->oid, recordJson, oldJson, claims.mid(from, size)));
    QList<std::optional<QJsonObject>> answers;
    answers.reserve(claims.size());
    for (auto &part : slices)
        answers += co_await std::move(part);
    co_return answers;
}

QCoro::Task<QList<std::optional<QJsonObject>>> VisibilityCheck::maskedSlice(
    unsigned int table, QByteArray record, QByteArray oldValues, QList<QByteArray> claims)
{
    db::DbLease lease = co_await m_pool.acquire();
    QList<db::PgParam> params { db::PgParam(QByteArray::number(table)), db::PgParam(record),
        oldValues.isNull() ? db::PgParam() : db::PgParam(oldValues), db::PgParam(jsonArray(claims)) };
    // One JSON array back, null where nothing is sent.
    const db::PgResult result = co_await lease.connection()->exec(
        QByteArrayLiteral("select array_to_json(realtime.masked_for($1::oid::regclass, $2::jsonb, $3::jsonb,"
                          "    array(select jsonb_array_elements($4::jsonb))))::text"),
        params);
    const QJsonArray rows = QJsonDocument::fromJson(result.value(0, 0)).array();
    if (rows.size() != claims.size())
        throw db::PgError(QStringLiteral("XX000"), QStringLiteral("the mask answered for the wrong count"));
    QList<std::optional<QJsonObject>> answers;
    answers.reserve(rows.size());
    for (const QJsonValue &row : rows)
        answers.append(row.isObject() ? std::optional<QJsonObject>(row.toObject()) : std::nullopt);
    co_return answers;
}

} // namespace quenli::gateway::realtime
