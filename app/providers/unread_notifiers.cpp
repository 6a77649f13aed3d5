#include "providers/unread_notifiers.h"

#include "core/error_zone.h"
#include "services/unread_service.h"

namespace quenli::providers {

UnreadSetNotifier::UnreadSetNotifier(Load load, core::ErrorZone &zone, std::optional<QString> userId)
    : m_load(std::move(load))
    , m_userId(std::move(userId))
{
    if (m_userId)
        core::detach(zone, run(this, m_load, *m_userId));
}

QCoro::Task<> UnreadSetNotifier::refresh()
{
    if (!m_userId)
        co_return;
    co_await run(this, m_load, *m_userId);
}

QCoro::Task<> UnreadSetNotifier::run(UnreadSetNotifier *self, Load load, QString userId)
{
    auto alive = self->alive();
    QSet<QString> ids = co_await load(userId);
    if (alive)
        self->publish(std::move(ids));
}

void UnreadSetNotifier::markRead(const QString &id)
{
    QSet<QString> next = state();
    next.remove(id);
    publish(std::move(next));
}

void UnreadSetNotifier::markUnread(const QString &id)
{
    QSet<QString> next = state();
    next.insert(id);
    publish(std::move(next));
}

UnreadChannelsNotifier::UnreadChannelsNotifier(
    services::UnreadService &service, core::ErrorZone &zone, std::optional<QString> userId)
    : UnreadSetNotifier(
        [s = &service](QString id) { return s->getUnreadChannels(std::move(id)); }, zone, std::move(userId))
{
}

UnreadDmsNotifier::UnreadDmsNotifier(
    services::UnreadService &service, core::ErrorZone &zone, std::optional<QString> userId)
    : UnreadSetNotifier([s = &service](QString id) { return s->getUnreadDms(std::move(id)); }, zone, std::move(userId))
{
}

DmLastActivityNotifier::DmLastActivityNotifier(
    services::UnreadService &service, core::ErrorZone &zone, std::optional<QString> userId)
    : m_service(service)
{
    if (userId)
        core::detach(zone, load(*userId));
}

QCoro::Task<> DmLastActivityNotifier::load(QString userId)
{
    auto alive = this->alive();
    DmActivity activity = co_await m_service.getDmLastActivity(userId);
    if (alive)
        publish(std::move(activity));
}

void DmLastActivityNotifier::updateActivity(const QString &friendId, core::UtcTime time)
{
    const auto known = state().constFind(friendId);
    if (known != state().cend() && !(time > *known))
        return;
    DmActivity next = state();
    next.insert(friendId, time);
    publish(std::move(next));
}

} // namespace quenli::providers
