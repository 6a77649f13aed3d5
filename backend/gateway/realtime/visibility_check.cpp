#include "gateway/realtime/visibility_check.h"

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

QCoro::Task<QList<bool>> VisibilityCheck::run(TablePtr table, QJsonObject row, QList<QByteArray> claims, bool gone)
{
    const QByteArray rowJson = QJsonDocument(row).toJson(QJsonDocument::Compact);
    const qsizetype connections = std::max(1, m_pool.size());
    const qsizetype sliceSize = std::max(kMinSlice, (claims.size() + connections - 1) / connections);
    // Started together (tasks run until their first wait), awaited in order.
    std::vector<QCoro::Task<QList<bool>>> slices;
    for (qsizetype from = 0; from < claims.size(); from += sliceSize)
        slices.push_back(slice(table->oid, rowJson, claims.mid(from, sliceSize), gone));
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

} // namespace quenli::gateway::realtime
