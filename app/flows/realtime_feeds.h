#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quenli::supabase {
class RealtimeChannel;
class RealtimeClient;
struct ChannelStatusEvent;
}

namespace quenli::flows {

/// Subscribes a bound channel; every feed of a screen reports to one status callback.
using SubscribeFeed = std::function<void(supabase::RealtimeChannel &)>;

/// One real-time feed a screen keeps for its whole life.
struct GlobalFeed {
    /// The channel's name; none when it cannot open (no signed-in user).
    std::function<std::optional<QString>()> name;
    /// Registers the feed's change handlers before it subscribes.
    std::function<void(supabase::RealtimeChannel &)> bind;
    /// Opened again when the application comes back to the front.
    bool reopenOnResume = true;
};

/// The screen's global feeds as one table: opened, reopened and removed in
/// the order they were added, and listed by name.
class GlobalFeeds {
public:
    GlobalFeeds(supabase::RealtimeClient &realtime, SubscribeFeed subscribe);
    ~GlobalFeeds();
    GlobalFeeds(const GlobalFeeds &) = delete;
    GlobalFeeds &operator=(const GlobalFeeds &) = delete;

    void add(GlobalFeed feed);
    /// Each feed, replacing an open one.
    void openAll();
    /// Each feed marked reopenOnResume, replacing an open one.
    void reopenOnResume();
    void removeAll();
    /// The names of the open feeds, in table order.
    QStringList openNames() const;

private:
    struct Entry {
        GlobalFeed feed;
        QPointer<supabase::RealtimeChannel> channel;
    };
    void open(Entry &entry);
    void remove(Entry &entry);

    supabase::RealtimeClient &m_realtime;
    SubscribeFeed m_subscribe;
    std::vector<Entry> m_entries;
};

/// The pair of feeds of the open channel or conversation (its messages and
/// their reactions): opening one pair removes the other.
class ConversationFeeds {
public:
    ConversationFeeds(supabase::RealtimeClient &realtime, SubscribeFeed subscribe);
    ~ConversationFeeds();
    ConversationFeeds(const ConversationFeeds &) = delete;
    ConversationFeeds &operator=(const ConversationFeeds &) = delete;

    using Bind = std::function<void(supabase::RealtimeChannel &)>;
    void open(
        const QString &messagesName, const Bind &bindMessages, const QString &reactionsName, const Bind &bindReactions);
    void remove();
    QStringList openNames() const;

private:
    supabase::RealtimeClient &m_realtime;
    SubscribeFeed m_subscribe;
    QPointer<supabase::RealtimeChannel> m_messages;
    QPointer<supabase::RealtimeChannel> m_reactions;
};

} // namespace quenli::flows
