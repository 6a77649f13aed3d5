#pragma once

#include "providers/permission_resolution.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QString>

#include <exception>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::services {
class RoleService;
}

namespace quenli::providers {

/// The overrides of one channel, for its permissions dialog. Loads when
/// created and on every reload; between loads it changes only through its
/// own operations, which publish after the backend succeeded. A failed load
/// keeps the rows it had and says so, so nobody writes over rows unseen.
class ChannelOverridesNotifier : public state::Notifier<RoleOverrides> {
public:
    enum class Load { Loading, Loaded, Failed };

    ChannelOverridesNotifier(services::RoleService &service, QString channelId, core::ErrorZone &zone);

    const QString &channelId() const { return m_channelId; }
    Load loadState() const { return m_load; }
    /// Why the last load failed; null unless it did.
    std::exception_ptr loadError() const { return m_loadError; }

    /// Reads the channel's rows again; the newest load wins. Failures reach the caller.
    [[nodiscard]] QCoro::Task<> reload();

    [[nodiscard]] QCoro::Task<> setOverride(QString roleId, qint64 allow, qint64 deny);
    [[nodiscard]] QCoro::Task<> removeOverride(QString roleId);

private:
    [[nodiscard]] QCoro::Task<> load();

    services::RoleService &m_service;
    QString m_channelId;
    Load m_load = Load::Loading;
    std::exception_ptr m_loadError;
    int m_loads = 0;
};

} // namespace quenli::providers
