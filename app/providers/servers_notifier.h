#pragma once

#include "models/server.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::services {
class ServerService;
}

namespace quenli::providers {

/// The signed-in user's servers in the user's own order. Built anew for
/// every user record; loads at once when a user is set. Mutations publish
/// after the backend succeeded, except reorder, which publishes first.
class ServersNotifier : public state::Notifier<QList<models::Server>> {
public:
    /// `userId`: users.id of the signed-in user, none when signed out. A
    /// failed first load reaches `zone`.
    ServersNotifier(services::ServerService &service, std::optional<QString> userId, core::ErrorZone &zone);

    const std::optional<QString> &userId() const { return m_userId; }

    /// Reloads when a user is set; failures reach the caller.
    [[nodiscard]] QCoro::Task<> refresh();
    /// Creates the server with its starter rows, reloads, and returns the
    /// created record. Fails before any request when signed out.
    [[nodiscard]] QCoro::Task<models::Server> create(QString name);
    [[nodiscard]] QCoro::Task<> rename(QString serverId, QString name);
    [[nodiscard]] QCoro::Task<> remove(QString serverId);
    /// Moves the entry at `from` to `to` of the shortened list and publishes
    /// that at once, then stores the order. Not rolled back on failure.
    [[nodiscard]] QCoro::Task<> reorder(int from, int to);

    /// The user chose to leave or delete the server here: its loss is no news
    /// to tell them. `remove` notes it itself.
    void expectDeparture(const QString &serverId) { m_departures.insert(serverId); }
    bool departureExpected(const QString &serverId) const { return m_departures.contains(serverId); }

    /// Local only: no request.
    void updateIconUrl(const QString &serverId, std::optional<QString> path);
    void updateChannelOrder(const QString &serverId, QStringList channelIds);
    void updateCategoryOrder(const QString &serverId, QStringList categoryIds);

private:
    [[nodiscard]] QCoro::Task<> load(QString userId);
    template <class F> void patch(const QString &serverId, F &&change);

    services::ServerService &m_service;
    std::optional<QString> m_userId;
    QSet<QString> m_departures;
};

} // namespace quenli::providers
