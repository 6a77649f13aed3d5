#pragma once

#include "state/notifier.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::services {
class RoleService;
}

namespace quenli::providers {

/// The selected server's ban rows as the backend returns them (the banned
/// user's row under "users", the banning user's names under "banner").
/// Empty until load(); built anew for every selection. Without a server
/// every operation does nothing.
class ServerBansNotifier : public state::Notifier<QList<QJsonObject>> {
public:
    ServerBansNotifier(services::RoleService &service, std::optional<QString> serverId);

    const std::optional<QString> &serverId() const { return m_serverId; }

    [[nodiscard]] QCoro::Task<> load();
    /// Bans `userId` (which also ends the membership), then reloads.
    [[nodiscard]] QCoro::Task<> ban(QString bannedBy, std::optional<QString> reason, QString userId);
    /// Lifts the ban, then drops every row of that user.
    [[nodiscard]] QCoro::Task<> unban(QString userId);

private:
    services::RoleService &m_service;
    std::optional<QString> m_serverId;
};

} // namespace quenli::providers
