/*
 * Holds the user's notification modes and muted conversations, loaded at construction when a user
 * id is given. One base class does the work for channels and servers, which differ only in the two
 * service calls they hand to it; muted conversations have a notifier of their own. A change waits
 * for the backend and is then applied to a copy of the current state, so a failed call publishes
 * nothing.
 */
#include "providers/notification_settings_notifiers.h"

#include "core/error_zone.h"

namespace quenli::providers {

using services::NotificationMode;
using services::NotificationModes;
using services::NotificationSettingsService;

NotifModesNotifier::NotifModesNotifier(core::ErrorZone &zone, std::optional<QString> userId, Load load, Store store)
    : m_userId(std::move(userId))
    , m_store(std::move(store))
{
    // The parameter hides the method of the same name, hence `this->load`.
    if (m_userId)
        core::detach(zone, this->load(*m_userId, std::move(load)));
}

QCoro::Task<> NotifModesNotifier::load(QString userId, Load fetch)
{
    auto alive = this->alive();
    auto task = fetch(userId);
    NotificationModes modes = co_await task;
    if (alive)
        publish(std::move(modes));
}

QCoro::Task<> NotifModesNotifier::setMode(QString targetId, NotificationMode mode)
{
    if (!m_userId)
        co_return;
    auto alive = this->alive();
    auto task = m_store(*m_userId, targetId, mode);
    co_await task;
    if (!alive)
        co_return;
    // Read after the wait, so that a load or another change published meanwhile is not overwritten
    // with older entries.
    NotificationModes next = state();
    // Mode "all" is stored as a missing entry: setting c1 to it removes c1 from the map, and any
    // other mode replaces the entry.
    if (mode == NotificationMode::All)
        next.remove(targetId);
    else
        next.insert(targetId, mode);
    publish(std::move(next));
}

// The lambdas capture the service and not `this`, because the base constructor already starts the
// load, before this class is constructed. The service must outlive the notifier, which keeps the
// store function for later changes.
ChannelNotifSettingsNotifier::ChannelNotifSettingsNotifier(
    NotificationSettingsService &service, core::ErrorZone &zone, std::optional<QString> userId)
    : NotifModesNotifier(
        zone, std::move(userId), [s = &service](QString id) { return s->getChannelSettings(std::move(id)); },
        [s = &service](QString id, QString channelId, NotificationMode mode) {
            return s->setChannelMode(std::move(id), std::move(channelId), mode);
        })
{
}

ServerNotifSettingsNotifier::ServerNotifSettingsNotifier(
    NotificationSettingsService &service, core::ErrorZone &zone, std::optional<QString> userId)
    : NotifModesNotifier(
        zone, std::move(userId), [s = &service](QString id) { return s->getServerSettings(std::move(id)); },
        [s = &service](QString id, QString serverId, NotificationMode mode) {
            return s->setServerMode(std::move(id), std::move(serverId), mode);
        })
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
    // The backend's answer decides, not the local set. If the set lacks a friend and the answer is
    // false, the removal changes nothing and the set still agrees with the backend.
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
