#pragma once

#include "gateway/db/db_pool.h"
#include "gateway/realtime/table_catalog.h"

#include <QCoroTask>

#include <QByteArray>
#include <QJsonObject>
#include <QList>

namespace quenli::gateway::realtime {

/// Asks the database which of several subscribers may read a row. The claim
/// sets are cut into slices that are checked at the same time, each in one
/// statement on a connection of its own, so that the wait grows with the
/// subscribers divided by the connections.
class VisibilityCheck {
public:
    explicit VisibilityCheck(db::DbPool &pool);

    /// One flag per entry of `claims` (JSON objects): whether that subscriber
    /// may read the stored row whose key `row` holds, or, when `gone`, could
    /// have read the deleted row whose old values `row` holds.
    [[nodiscard]] QCoro::Task<QList<bool>> run(TablePtr table, QJsonObject row, QList<QByteArray> claims, bool gone);

private:
    [[nodiscard]] QCoro::Task<QList<bool>> slice(
        unsigned int table, QByteArray row, QList<QByteArray> claims, bool gone);

    db::DbPool &m_pool;
};

} // namespace quenli::gateway::realtime
