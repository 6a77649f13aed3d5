/*
 * Keeps the category list of one server in step with the backend. Construction starts a load when
 * a server is given, and its result is sorted by the category order in that server's row. Changes
 * go through the channel service and are published as a new list, never edited in place. Each
 * coroutine may outlive the notifier, so after a wait it checks `alive` before touching members
 * and otherwise works on what it took beforehand.
 */
#include "providers/categories_notifier.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "services/channel_service.h"
#include "services/order_index.h"

namespace quenli::providers {

CategoriesNotifier::CategoriesNotifier(services::ChannelService &service, std::optional<QString> serverId,
    SelectedServerRow serverRow, state::Holder<ServersNotifier> &servers, core::ErrorZone &zone)
    : m_service(service)
    , m_serverRow(serverRow)
    , m_servers(servers)
    , m_serverId(std::move(serverId))
{
    if (m_serverId)
        core::detach(zone, load(*m_serverId));
}

QCoro::Task<> CategoriesNotifier::load(QString serverId)
{
    auto alive = this->alive();
    const QList<models::ChannelCategory> categories = co_await m_service.fetchCategories(serverId);
    if (!alive)
        co_return;
    // Looked up after the fetch, so the list is sorted by the order known now, not the one from
    // when the load began. Without a listed row the order is empty.
    const std::optional<models::Server> server = m_serverRow.listed(serverId);
    publish(services::sortedByOrder(categories, server ? server->categoryOrder : QStringList()));
}

QCoro::Task<> CategoriesNotifier::refresh()
{
    if (m_serverId)
        co_await load(*m_serverId);
}

QCoro::Task<models::ChannelCategory> CategoriesNotifier::create(QString name)
{
    if (!m_serverId)
        throw core::PlainError(QStringLiteral("No server selected"));
    const QString serverId = *m_serverId;
    auto alive = this->alive();
    // Taken out of the members before the first wait: the new id must still reach the stored order
    // when the notifier is destroyed meanwhile, for instance by another selection.
    services::ChannelService &service = m_service;
    state::Holder<ServersNotifier> &servers = m_servers;
    const SelectedServerRow serverRow = m_serverRow;

    const models::ChannelCategory category = co_await service.createCategory(name, serverId);
    if (alive) {
        QList<models::ChannelCategory> next = state();
        next.append(category);
        publish(std::move(next));
    }
    const std::optional<models::Server> server = co_await serverRow.current(serverId);
    QStringList order = server ? server->categoryOrder : QStringList();
    order.append(category.id);
    co_await service.updateCategoryOrder(serverId, order);
    co_await servers.get().refresh();
    co_return category;
}

QCoro::Task<> CategoriesNotifier::rename(QString categoryId, QString name)
{
    auto alive = this->alive();
    co_await m_service.renameCategory(categoryId, name);
    if (!alive)
        co_return;
    // Copied only after the wait, so that changes published meanwhile are kept. An id no longer in
    // the list leaves the rows as they are.
    QList<models::ChannelCategory> next = state();
    for (models::ChannelCategory &category : next) {
        if (category.id == categoryId)
            category.name = name;
    }
    publish(std::move(next));
}

QCoro::Task<> CategoriesNotifier::remove(QString categoryId)
{
    auto alive = this->alive();
    state::Holder<ServersNotifier> &servers = m_servers;
    co_await m_service.deleteCategory(categoryId);
    if (alive) {
        QList<models::ChannelCategory> next = state();
        next.removeIf([&categoryId](const models::ChannelCategory &category) { return category.id == categoryId; });
        publish(std::move(next));
    }
    // Runs even when the notifier is gone, hence the reference taken before the wait.
    co_await servers.get().refresh();
}

QCoro::Task<> CategoriesNotifier::reorder(int from, int to)
{
    const qsizetype length = state().size();
    if (from < 0 || from >= length || to < 0 || to >= length || !m_serverId)
        co_return;
    const QString serverId = *m_serverId;
    QList<models::ChannelCategory> next = state();
    // Taking the row out first shortens the list, and `to` counts in that shorter list. With A, B,
    // C, moving 0 to 2 leaves B, C and then gives B, C, A.
    next.insert(to, next.takeAt(from));
    QStringList ids;
    for (const models::ChannelCategory &category : std::as_const(next))
        ids.append(category.id);
    // The ids had to be collected before this, as `next` is moved away here.
    publish(std::move(next));
    m_servers.get().updateCategoryOrder(serverId, ids);
    // From the first wait on only locals are used, so no `alive` check is needed below.
    services::ChannelService &service = m_service;
    state::Holder<ServersNotifier> &servers = m_servers;
    co_await service.updateCategoryOrder(serverId, ids);
    co_await servers.get().refresh();
}

} // namespace quenli::providers
