#pragma once

#include "models/user.h"
#include "providers/user_map.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QSet>

#include <memory>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

/// Every user profile seen during the run, with its presence. Each change
/// publishes a new map; a published map is never changed.
class UserCacheNotifier : public state::Notifier<std::shared_ptr<const UserMap>> {
public:
    explicit UserCacheNotifier(supabase::SupabaseClient &client);

    /// The cached user without a request, else the row (a missing row is not remembered).
    [[nodiscard]] QCoro::Task<std::optional<models::User>> fetch(QString userId);
    /// Requests the ids not cached, together; publishes once when anything was asked.
    [[nodiscard]] QCoro::Task<> fetchMany(QSet<QString> ids);
    /// Always asks; a missing row leaves the old entry.
    [[nodiscard]] QCoro::Task<> invalidate(QString userId);
    void updateLocal(const QString &userId, models::User user);
    /// A row from the real-time feed; the own cached status wins over the row's.
    void updateFromJson(const QJsonObject &row, const QString &ownId);
    /// Users nested in other rows: adds new ones, replaces only on a strictly
    /// later last-seen, never touches the own user.
    void bulkUpdateFromJson(const QJsonArray &rows, const QString &ownId);
    /// Status and last-seen of every cached user but `skippedId`, all or
    /// nothing, asked for `kStatusBatchSize` ids a request.
    [[nodiscard]] QCoro::Task<> refreshStatuses(QString skippedId);
    static constexpr qsizetype kStatusBatchSize = 100;
    void clear();

private:
    [[nodiscard]] QCoro::Task<> applyStatuses(QStringList ids);
    void publishWith(const QString &id, models::User user);

    supabase::SupabaseClient &m_client;
};

} // namespace quenli::providers
