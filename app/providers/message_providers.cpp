/*
 * Connects the message notifiers to one shared MessageService and gives the channel and
 * direct-message lists a callback that completes a page. The callback gathers the page's author
 * and message ids, then has the user cache and the reactions notifier fetch what belongs to them,
 * one after the other. The factories run on first use, not in the constructor, so they may refer
 * to members that are initialised after them.
 */
#include "providers/message_providers.h"

#include "providers/user_cache_notifier.h"

#include <QSet>

#include <exception>

namespace quenli::providers {

namespace {

// Both run even when the first fails; the first failure reaches the caller.
QCoro::Task<> fetchPageExtras(state::Holder<UserCacheNotifier> *userCache, state::Holder<ReactionsNotifier> *reactions,
    QSet<QString> authorIds, QStringList messageIds)
{
    std::exception_ptr failure;
    try {
        auto authors = userCache->get().fetchMany(authorIds);
        co_await authors;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        auto loaded = reactions->get().loadForMessages(messageIds);
        co_await loaded;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // When both fetches failed, the authors' exception is thrown and the one from the reactions is
    // dropped.
    if (failure)
        std::rethrow_exception(failure);
}

// Not a coroutine itself: it reads the page and calls authorOf before returning, so neither has to
// outlive the call. The ids go into the task by value.
template <class M, class AuthorOf>
QCoro::Task<> fetchExtrasOf(state::Holder<UserCacheNotifier> *userCache, state::Holder<ReactionsNotifier> *reactions,
    const QList<M> &page, AuthorOf authorOf)
{
    // A set, so ten messages by two authors ask for two users but for ten messages' reactions.
    QSet<QString> authors;
    QStringList ids;
    for (const M &message : page) {
        authors.insert(authorOf(message));
        ids.append(message.id);
    }
    return fetchPageExtras(userCache, reactions, authors, ids);
}

} // namespace

// The factories hold `this` or the address of an argument, so the client, the preferences and the
// user cache must outlive this object.
MessageProviders::MessageProviders(
    supabase::SupabaseClient &client, core::Preferences &preferences, state::Holder<UserCacheNotifier> &userCache)
    : messageServiceProvider([c = &client] { return std::make_unique<services::MessageService>(*c); })
    , reactionsProvider([this] { return std::make_unique<ReactionsNotifier>(messageServiceProvider.get()); })
    , channelMessagesProvider([this] {
        return std::make_unique<ChannelMessagesNotifier>(
            messageServiceProvider.get(), [this](QList<models::Message> page) {
                return fetchExtrasOf(&m_userCache, &reactionsProvider, page,
                    [](const models::Message &message) { return message.userId; });
            });
    })
    , dmMessagesProvider([this] {
        return std::make_unique<DmMessagesNotifier>(
            messageServiceProvider.get(), [this](QList<models::DirectMessage> page) {
                return fetchExtrasOf(&m_userCache, &reactionsProvider, page,
                    [](const models::DirectMessage &message) { return message.senderId; });
            });
    })
    , pinnedMessagesProvider([this] { return std::make_unique<PinnedMessagesNotifier>(messageServiceProvider.get()); })
    , pinnedDmMessagesProvider(
          [this] { return std::make_unique<PinnedDmMessagesNotifier>(messageServiceProvider.get()); })
    , quickReactionsProvider([p = &preferences] { return std::make_unique<QuickReactionsNotifier>(*p); })
    , m_userCache(userCache)
{
}

} // namespace quenli::providers
