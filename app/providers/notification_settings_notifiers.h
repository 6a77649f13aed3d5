#pragma once

#include "services/notification_settings_service.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::providers {

/// The signed-in user's modes of one kind of target (channels or servers),
/// loaded once per signed-in user record. A target without an entry is in
/// mode "all". Changes go to the backend first; a failure reaches the caller
/// and leaves the map.
class NotifModesNotifier : public state::Notifier<services::NotificationModes> {
public:
    /// Nothing when signed out.
    [[nodiscard]] QCoro::Task<> setMode(QString targetId, services::NotificationMode mode);

protected:
    using Load = std::function<QCoro::Task<services::NotificationModes>(QString userId)>;
    using Store = std::function<QCoro::Task<>(QString userId, QString targetId, services::NotificationMode mode)>;

    NotifModesNotifier(core::ErrorZone &zone, std::optional<QString> userId, Load load, Store store);

private:
    [[nodiscard]] QCoro::Task<> load(QString userId, Load fetch);

    std::optional<QString> m_userId;
    Store m_store;
};

/// Holds `channelNotifSettingsProvider`: channel id to mode.
class ChannelNotifSettingsNotifier : public NotifModesNotifier {
public:
    ChannelNotifSettingsNotifier(
        services::NotificationSettingsService &service, core::ErrorZone &zone, std::optional<QString> userId);
};

/// Holds `serverNotifSettingsProvider`: server id to mode.
class ServerNotifSettingsNotifier : public NotifModesNotifier {
public:
    ServerNotifSettingsNotifier(
        services::NotificationSettingsService &service, core::ErrorZone &zone, std::optional<QString> userId);
};

/// Holds `mutedDmsProvider`: the friends whose conversations are muted.
class MutedDmsNotifier : public state::Notifier<QSet<QString>> {
public:
    MutedDmsNotifier(
        services::NotificationSettingsService &service, core::ErrorZone &zone, std::optional<QString> userId);

    /// Nothing when signed out; else flips the mute on the backend, then in the set.
    [[nodiscard]] QCoro::Task<> toggle(QString friendId);

private:
    [[nodiscard]] QCoro::Task<> load(QString userId);

    services::NotificationSettingsService &m_service;
    std::optional<QString> m_userId;
};

} // namespace quenli::providers
