#pragma once

#include "providers/permission_resolution.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QString>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::services {
class RoleService;
}

namespace quenli::providers {

/// The overrides of one channel, for its permissions dialog. Loads once when
/// created and then changes only through its own operations, which publish
/// after the backend succeeded.
class ChannelOverridesNotifier : public state::Notifier<RoleOverrides> {
public:
    ChannelOverridesNotifier(services::RoleService &service, QString channelId, core::ErrorZone &zone);

    const QString &channelId() const { return m_channelId; }

    [[nodiscard]] QCoro::Task<> setOverride(QString roleId, qint64 allow, qint64 deny);
    [[nodiscard]] QCoro::Task<> removeOverride(QString roleId);

private:
    [[nodiscard]] QCoro::Task<> load();

    services::RoleService &m_service;
    QString m_channelId;
};

} // namespace quenli::providers
