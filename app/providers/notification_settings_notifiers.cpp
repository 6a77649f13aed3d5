#include "providers/notification_settings_notifiers.h"

#include "core/error_zone.h"

namespace quenli::providers {

using services::NotificationMode;
using services::NotificationModes;
using services::NotificationSettingsService;

NotifModesNotifier::NotifModesNotifier(
    NotificationSettingsService &service, core::ErrorZone &zone, std::optional<QString> userId, Load load, Store store)
    : m_service(service)
    , m_userId(std::move(userId))
    , m_store(store)
{
    if (m_userId)
        core::detach(zone, this->load(*m_userId, load));
}

QCoro::Task<> NotifModesNotifier::load(QString userId, Load load)
{
    auto alive = this->alive();
    auto task = (m_service.*load)(userId);
    NotificationModes modes = co_await task;
    if (alive)
        publish(std::move(modes));
}

QCoro::Task<> NotifModesNotifier::setMode(QString targetId, NotificationMode mode)
{
    if (!m_userId)
        co_return;
    auto alive = this->alive();
    auto task = (m_service.*m_store)(*m_userId, targetId, mode);
    co_await task;
    if (!alive)
        co_return;
    NotificationModes next = state();
    if (mode == NotificationMode::All)
        next.remove(targetId);
    else
        next.insert(targetId, mode);
    publish(std::move(next));
}

ChannelNotifSettingsNotifier::ChannelNotifSettingsNotifier(
    NotificationSettingsService &service, core::ErrorZone &zone, std::optional<QString> userId)
    : NotifModesNotifier(service, zone, std::move(userId), &NotificationSettingsService::getChannelSettings,
        &NotificationSettingsService::setChannelMode)
{
}

ServerNotifSettingsNotifier::ServerNotifSettingsNotifier(
    NotificationSettingsService &service, core::ErrorZone &zone, std::optional<QString> userId)
    : NotifModesNotifier(service, zone, std::move(userId), &NotificationSettingsService::getServerSettings,
        &NotificationSettingsService::setServerMode)
{
}

MutedDmsNotifier::MutedDmsNotifier(
    NotificationSettingsService &service, core::ErrorZone &zone, std::optional<QString> userId)
    : m_service(service)
    , m_userId(std::move(userId))
{
    if (m_userId)
        core::detach(zone, load(*m_userId));
}

QCoro::Task<> MutedDmsNotifier::load(QString userId)
{
    auto alive = this->alive();
    QSet<QString> muted = co_await m_service.getMutedDms(userId);
    if (alive)
        publish(std::move(muted));
}

QCoro::Task<> MutedDmsNotifier::toggle(QString friendId)
{
    if (!m_userId)
        co_return;
    auto alive = this->alive();
    const bool muted = co_await m_service.toggleDmMute(*m_userId, friendId);
    if (!alive)
        co_return;
    QSet<QString> next = state();
    if (muted)
        next.insert(friendId);
    else
        next.remove(friendId);
    publish(std::move(next));
}

} // namespace quenli::providers
