/*
 * Opens and closes realtime channels for two owners: a table of long-lived feeds and a pair that
 * follows the open conversation. Both follow the same sequence: remove the old channel, get one by
 * name from the client, bind its handlers, record it, then subscribe. Channels are held through
 * QPointer, so one destroyed elsewhere reads as null instead of dangling. Both destructors remove
 * their channels through the client reference, so the client must outlive these objects.
 */
#include "flows/realtime_feeds.h"

#include "supabase/realtime_channel.h"
#include "supabase/realtime_client.h"

namespace quenli::flows {

namespace {

// An empty or already destroyed channel is skipped, so repeated removal does no harm.
void removeChannel(supabase::RealtimeClient &realtime, QPointer<supabase::RealtimeChannel> &channel)
{
    if (channel)
        realtime.removeChannel(channel);
    channel = nullptr;
}

} // namespace

GlobalFeeds::GlobalFeeds(supabase::RealtimeClient &realtime, SubscribeFeed subscribe)
    : m_realtime(realtime)
    , m_subscribe(std::move(subscribe))
{
}

GlobalFeeds::~GlobalFeeds()
{
    removeAll();
}

void GlobalFeeds::add(GlobalFeed feed)
{
    // Only registers the feed; its channel is created by a later openAll or reopenOnResume.
    m_entries.push_back(Entry { std::move(feed), nullptr });
}

void GlobalFeeds::openAll()
{
    for (Entry &entry : m_entries)
        open(entry);
}

void GlobalFeeds::reopenOnResume()
{
    for (Entry &entry : m_entries) {
        // Feeds without the flag are left untouched, and an open one keeps its current channel.
        if (entry.feed.reopenOnResume)
            open(entry);
    }
}

void GlobalFeeds::removeAll()
{
    for (Entry &entry : m_entries)
        remove(entry);
}

QStringList GlobalFeeds::openNames() const
{
    QStringList names;
    for (const Entry &entry : m_entries) {
        if (entry.channel)
            names.append(entry.channel->name());
    }
    return names;
}

void GlobalFeeds::open(Entry &entry)
{
    // Done before the name is asked for, so a feed that no longer has a name ends up closed rather
    // than left on its old channel.
    remove(entry);
    const std::optional<QString> name = entry.feed.name();
    if (!name)
        return;
    supabase::RealtimeChannel *channel = m_realtime.channel(*name);
    // Handlers must be in place before m_subscribe runs, or early events could arrive with nobody
    // listening.
    entry.feed.bind(*channel);
    entry.channel = channel;
    m_subscribe(*channel);
}

void GlobalFeeds::remove(Entry &entry)
{
    removeChannel(m_realtime, entry.channel);
}

ConversationFeeds::ConversationFeeds(supabase::RealtimeClient &realtime, SubscribeFeed subscribe)
    : m_realtime(realtime)
    , m_subscribe(std::move(subscribe))
{
}

ConversationFeeds::~ConversationFeeds()
{
    remove();
}

void ConversationFeeds::open(
    const QString &messagesName, const Bind &bindMessages, const QString &reactionsName, const Bind &bindReactions)
{
    // Both old channels go before either new one is created, even when the names are unchanged.
    remove();
    supabase::RealtimeChannel *messages = m_realtime.channel(messagesName);
    bindMessages(*messages);
    m_messages = messages;
    m_subscribe(*messages);
    supabase::RealtimeChannel *reactions = m_realtime.channel(reactionsName);
    bindReactions(*reactions);
    m_reactions = reactions;
    m_subscribe(*reactions);
}

void ConversationFeeds::remove()
{
    removeChannel(m_realtime, m_messages);
    removeChannel(m_realtime, m_reactions);
}

QStringList ConversationFeeds::openNames() const
{
    QStringList names;
    // The loop goes over the addresses of the two QPointers, so the test inside asks whether the
    // channel itself still exists.
    for (const auto *channel : { &m_messages, &m_reactions }) {
        if (*channel)
            names.append((*channel)->name());
    }
    return names;
}

} // namespace quenli::flows
