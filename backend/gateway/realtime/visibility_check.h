#pragma once

#include "gateway/db/db_pool.h"
#include "gateway/realtime/table_catalog.h"

#include <QCoroTask>

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>

#include <optional>
#include <vector>

namespace quenli::gateway::realtime {

/// Asks the database which of several subscribers may read a row. The claim
/// sets are cut into slices that are checked at the same time, each in one
/// statement on a connection of its own, so that the wait grows with the
/// subscribers divided by the connections.
class VisibilityCheck {
public:
    /// One subscriber's rights.
    struct Viewer {
        QByteArray claims; // a JSON object
        /// The sub of a signed-in subscriber (role "authenticated", sub a
        /// string); null otherwise. For a table under the channel rule such
        /// subscribers are checked by it alone, with no claims to parse.
        QString signedInAs;
    };

    /// Some of a check's entries, answered by one statement.
    struct Part {
        QList<qsizetype> viewers; // indexes into the viewers checked
        QCoro::Task<QList<bool>> answers; // one flag per entry of viewers
    };

    explicit VisibilityCheck(db::DbPool &pool);

    /// Whether each entry of `viewers` may read the stored row whose key
    /// `row` holds, or, when `gone`, could have read the deleted row whose old
    /// values `row` holds. The parts run at the same time and each answers
    /// as soon as its own statement has; every entry is in one part.
    std::vector<Part> start(TablePtr table, QJsonObject row, QList<Viewer> viewers, bool gone);

    /// One entry per entry of `claims` for an insert or update of a masked
    /// table: the new row `record` as that subscriber may see it, or nothing
    /// when they may not read it or see no change from `oldValues` (the
    /// whole old row of an update; empty for an insert).
    [[nodiscard]] QCoro::Task<QList<std::optional<QJsonObject>>> masked(
        TablePtr table, QJsonObject record, QJsonObject oldValues, QList<QByteArray> claims);

private:
    [[nodiscard]] QCoro::Task<QList<bool>> byClaims(
        unsigned int table, QByteArray row, QList<QByteArray> claims, bool gone);
    [[nodiscard]] QCoro::Task<QList<bool>> slice(
        unsigned int table, QByteArray row, QList<QByteArray> claims, bool gone);
    /// Null when the table is not under the channel rule alone.
    [[nodiscard]] QCoro::Task<std::optional<QList<bool>>> channelSlice(
        unsigned int table, QByteArray row, QStringList subs);
    /// By the channel rule, or by `claims` (the same subscribers') when the
    /// table is not under it.
    [[nodiscard]] QCoro::Task<QList<bool>> channelPart(
        unsigned int table, QByteArray row, QStringList subs, QList<QByteArray> claims, bool gone);
    [[nodiscard]] QCoro::Task<QList<std::optional<QJsonObject>>> maskedSlice(
        unsigned int table, QByteArray record, QByteArray oldValues, QList<QByteArray> claims);
    qsizetype sliceSize(qsizetype entries, qsizetype least) const;

    db::DbPool &m_pool;
    QHash<unsigned int, bool> m_byClaimsOnly; // tables found not to be under the channel rule
};

} // namespace quenli::gateway::realtime
