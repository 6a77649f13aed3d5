#pragma once

#include "services/message_service.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace quenli::providers {

/// How a snapshot's rows differ from those of the snapshot before it, so a
/// long list need not be compared row by row.
struct ConversationChange {
    enum class Kind {
        /// Anything else (a new conversation, a reload): compare or rebuild.
        Reset,
        /// Only flags changed; the rows are those of the snapshot before.
        Unchanged,
        /// `count` rows were added at the end, from index `first`.
        Appended,
        /// The row at `first` was put in place of the one with its id.
        Replaced,
        /// The row at `first` of the snapshot before is gone.
        Removed,
        /// An older page of `count` rows was put in front (`first` is 0).
        PrependedPage,
    };
    Kind kind = Kind::Reset;
    qsizetype first = 0;
    qsizetype count = 0;
    /// The ids of the rows concerned, in list order.
    QStringList ids;
};

/// One open conversation as its list shows it.
template <class M> struct ConversationMessages {
    /// Oldest first; an id appears once. Pages merge in (created at, id) order.
    QList<M> messages;
    /// Older messages may exist.
    bool hasMore = true;
    /// The first page is being fetched.
    bool isLoading = false;
    /// An older page is being fetched.
    bool isLoadingMore = false;
    /// Counts publications. `change` holds only against the snapshot
    /// numbered one less: a reader that missed one (watchers hear at most
    /// once per event-loop turn) compares the rows instead.
    quint64 sequence = 0;
    ConversationChange change;
};

namespace detail {

/// Where `id` is in `list`, searching from the newest end (where a
/// message delivered twice sits), or -1.
template <class M> qsizetype indexOfMessage(const QList<M> &list, const QString &id)
{
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list.at(i).id == id)
            return i;
    }
    return -1;
}

/// Where `id` is in `list`, or -1.
template <class M> qsizetype indexOfHeld(const QList<M> &list, const QString &id, const QSet<QString> &held)
{
    return held.contains(id) ? indexOfMessage(list, id) : -1;
}

template <class M> QSet<QString> idsOf(const QList<M> &list)
{
    QSet<QString> ids;
    ids.reserve(list.size());
    for (const M &message : list)
        ids.insert(message.id);
    return ids;
}

template <class M> QStringList idList(const QList<M> &list)
{
    QStringList ids;
    ids.reserve(list.size());
    for (const M &message : list)
        ids.append(message.id);
    return ids;
}

/// The list order: by creation time, ties by id, as the pages come.
template <class M> bool comesBefore(const M &a, const M &b)
{
    if (a.createdAt != b.createdAt)
        return a.createdAt < b.createdAt;
    return a.id < b.id;
}

template <class M> struct Merged {
    QList<M> list;
    /// Every row taken from `incoming` sits before every held row.
    bool allInFront = true;
};

/// `held` and `incoming` (both oldest first) merged into one list in order.
/// A row of `incoming` whose id is held is left out: the held copy has kept
/// up with the real-time changes.
template <class M> Merged<M> mergeInOrder(const QList<M> &held, const QList<M> &incoming)
{
    // Only held rows not after the incoming ones can repeat one of them; in a
    // long list they are the few at its front.
    QSet<QString> heldIds;
    if (!incoming.isEmpty()) {
        for (const M &row : held) {
            if (comesBefore(incoming.last(), row))
                break;
            heldIds.insert(row.id);
        }
    }
    Merged<M> merged;
    merged.list.reserve(held.size() + incoming.size());
    auto next = incoming.cbegin();
    bool heldTaken = false;
    for (const M &row : held) {
        for (; next != incoming.cend() && comesBefore(*next, row); ++next) {
            if (heldIds.contains(next->id))
                continue;
            merged.list.append(*next);
            merged.allInFront = merged.allInFront && !heldTaken;
        }
        merged.list.append(row);
        heldTaken = true;
    }
    for (; next != incoming.cend(); ++next) {
        if (heldIds.contains(next->id))
            continue;
        merged.list.append(*next);
        merged.allInFront = merged.allInFront && !heldTaken;
    }
    return merged;
}

/// A reloaded newest page (newest first) with the held rows it lacks that
/// arrived while it was on its way: rows not in `known` (held before the
/// fetch) and not older than the page. An older page that landed meanwhile
/// is dropped with the rest of the older pages.
template <class M> QList<M> reloadedPage(const QList<M> &page, const QList<M> &current, const QSet<QString> &known)
{
    const QList<M> fresh(page.crbegin(), page.crend());
    const QSet<QString> inPage = idsOf(page);
    QList<M> arrivals;
    for (const M &message : current) {
        if (inPage.contains(message.id) || known.contains(message.id))
            continue;
        if (!fresh.isEmpty() && comesBefore(message, fresh.first()))
            continue;
        arrivals.append(message);
    }
    return mergeInOrder(arrivals, fresh).list;
}

} // namespace detail

/// The messages of one conversation at a time: the first page on `load`,
/// older pages on `loadMore`, single changes from the real-time feed and the
/// row actions. A reply counts only for the conversation, and the load, that
/// asked for it.
template <class M, class Key> class ConversationNotifier : public state::Notifier<ConversationMessages<M>> {
public:
    using State = ConversationMessages<M>;
    /// Runs after an older page was put in front, for what its rows need
    /// besides themselves (reactions, authors).
    using PageFollowUp = std::function<QCoro::Task<>(QList<M>)>;

    const std::optional<Key> &loadedKey() const { return m_key; }

    /// Fetches the page before the oldest message held. Does nothing without
    /// a conversation, without more pages, with an empty list or while one
    /// is on its way. Always clears `isLoadingMore`; failures reach the caller.
    [[nodiscard]] QCoro::Task<> loadMore();
    /// Fetches the newest messages again without emptying the list first:
    /// page after page back to the newest one held (at most
    /// `kCatchUpPages`), so that all that came while the client was cut off
    /// is listed, without a gap, and the older pages held stay. Pages that
    /// do not reach the held ones replace them all. On failure nothing changes.
    [[nodiscard]] QCoro::Task<> softReload();

    /// How far a soft reload reads back to join the list it holds.
    static constexpr int kCatchUpPages = 10;

    /// A message of the open conversation: appended, or put in place of the
    /// entry with its id (a row a page or the sender already added).
    void addMessage(const M &message);
    /// Replaces the entry with the message's id; a message not held is not added.
    void updateMessage(const M &message);
    void removeMessage(const QString &messageId);

protected:
    ConversationNotifier(services::MessageService &service, PageFollowUp followUp)
        : m_service(service)
        , m_followUp(std::move(followUp))
    {
    }

    [[nodiscard]] QCoro::Task<> loadConversation(Key key);
    [[nodiscard]] virtual QCoro::Task<QList<M>> fetchPage(Key key, std::optional<services::MessageCursor> before) = 0;
    /// Whether a message from the feed belongs to the open conversation.
    virtual bool belongs(const M &message) const = 0;

    services::MessageService &m_service;

private:
    static bool isFullPage(const QList<M> &page) { return page.size() >= services::kMessagePageSize; }

    void publishChange(State next, ConversationChange change)
    {
        next.sequence = ++m_sequence;
        next.change = std::move(change);
        this->publish(std::move(next));
    }
    /// For a list that replaces the held one: the id index follows it.
    void publishList(State next, ConversationChange change)
    {
        m_held = detail::idsOf(next.messages);
        publishChange(std::move(next), std::move(change));
    }
    /// An older page (newest first) put in front, when every row of it is
    /// new and older than the held ones: no merge, no copy of the held rows.
    bool prependPage(const QList<M> &page);
    static ConversationChange rowsUnchanged() { return { ConversationChange::Kind::Unchanged, 0, 0, {} }; }

    PageFollowUp m_followUp;
    std::optional<Key> m_key;
    /// Counts loads: a reply of an earlier one is dropped.
    quint64 m_generation = 0;
    /// Counts list replacements by softReload: an older page fetched for the
    /// list it replaced would leave a gap. A reload that keeps the older
    /// pages replaces nothing.
    quint64 m_epoch = 0;
    quint64 m_sequence = 0;
    /// The ids of the held messages, so a new message is known new without
    /// a scan of the list.
    QSet<QString> m_held;
};

template <class M, class Key> QCoro::Task<> ConversationNotifier<M, Key>::loadConversation(Key key)
{
    m_key = key;
    const quint64 generation = ++m_generation;
    State loading;
    loading.isLoading = true;
    publishList(loading, {});

    auto alive = this->alive();
    std::exception_ptr failure;
    QList<M> page;
    try {
        const std::optional<services::MessageCursor> newest;
        auto task = fetchPage(key, newest);
        page = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && generation == m_generation) {
        State next = this->state();
        next.isLoading = false;
        if (failure) {
            publishChange(next, rowsUnchanged());
        } else {
            // The list was emptied above: whatever it holds now arrived meanwhile.
            next.messages = detail::reloadedPage(page, next.messages, {});
            next.hasMore = isFullPage(page);
            publishList(next, {});
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

template <class M, class Key> QCoro::Task<> ConversationNotifier<M, Key>::loadMore()
{
    const State &current = this->state();
    if (!m_key || !current.hasMore || current.messages.isEmpty() || current.isLoadingMore)
        co_return;
    const Key key = *m_key;
    const quint64 generation = m_generation;
    const quint64 epoch = m_epoch;
    const std::optional<services::MessageCursor> cursor = services::MessageCursor::of(current.messages.first());
    {
        // Not kept in this frame: a copy held while the page is on its way
        // would make every change meanwhile copy the whole list.
        State loading = this->takeState();
        loading.isLoadingMore = true;
        publishChange(std::move(loading), rowsUnchanged());
    }

    auto alive = this->alive();
    std::exception_ptr failure;
    QList<M> page;
    try {
        auto task = fetchPage(key, cursor);
        page = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer load owns the flags and the list.
    if (!alive || generation != m_generation) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (failure || epoch != m_epoch) {
        State next = this->takeState();
        next.isLoadingMore = false;
        publishChange(std::move(next), rowsUnchanged());
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (!prependPage(page)) {
        State next = this->takeState();
        next.isLoadingMore = false;
        next.hasMore = isFullPage(page);
        detail::Merged<M> merged = detail::mergeInOrder(next.messages, QList<M>(page.crbegin(), page.crend()));
        const qsizetype added = merged.list.size() - next.messages.size();
        next.messages = std::move(merged.list);
        ConversationChange change;
        if (merged.allInFront)
            change = { ConversationChange::Kind::PrependedPage, 0, added, detail::idList(next.messages.first(added)) };
        publishList(std::move(next), std::move(change));
    }
    if (m_followUp && !page.isEmpty()) {
        auto followUp = m_followUp(page);
        co_await followUp;
    }
}

template <class M, class Key> QCoro::Task<> ConversationNotifier<M, Key>::softReload()
{
    if (!m_key)
        co_return;
    const Key key = *m_key;
    const quint64 generation = m_generation;
    const QSet<QString> known = detail::idsOf(this->state().messages);
    const std::optional<M> newestHeld
        = this->state().messages.isEmpty() ? std::nullopt : std::optional<M>(this->state().messages.last());
    auto alive = this->alive();
    // Newest first. Pages back until they reach the newest held message, so
    // what came while the client was cut off joins the list without a gap.
    QList<M> fetched;
    bool lastFull = false;
    std::optional<services::MessageCursor> before;
    for (int pages = 0; pages < kCatchUpPages; ++pages) {
        auto task = fetchPage(key, before);
        const QList<M> page = co_await task;
        if (!alive || generation != m_generation)
            co_return;
        fetched.append(page);
        lastFull = isFullPage(page);
        if (!lastFull || !newestHeld || !detail::comesBefore(*newestHeld, page.last()))
            break;
        before = services::MessageCursor::of(page.last());
    }
    State next = this->state();
    // Met by a full page: the held rows older than all that was read are
    // the backend's still (the pages read earlier) and stay. Met because
    // the backend has nothing older: the held rows it did not give are gone.
    QList<M> older;
    if (lastFull && newestHeld && !fetched.isEmpty() && !detail::comesBefore(*newestHeld, fetched.last())) {
        for (const M &row : std::as_const(next.messages)) {
            if (!detail::comesBefore(row, fetched.last()))
                break;
            older.append(row);
        }
    }
    QList<M> recent = detail::reloadedPage(fetched, next.messages, known);
    if (older.isEmpty()) {
        next.messages = std::move(recent);
        next.hasMore = lastFull;
        ++m_epoch;
    } else {
        older.append(recent);
        next.messages = std::move(older);
    }
    publishList(next, {});
}

template <class M, class Key> bool ConversationNotifier<M, Key>::prependPage(const QList<M> &page)
{
    const QList<M> &held = this->state().messages;
    if (page.isEmpty() || held.isEmpty() || !detail::comesBefore(page.first(), held.first()))
        return false;
    for (const M &message : page) {
        if (m_held.contains(message.id))
            return false;
    }
    const bool hasMore = isFullPage(page);
    State next = this->takeState();
    next.isLoadingMore = false;
    next.hasMore = hasMore;
    QStringList ids;
    ids.reserve(page.size());
    // Newest first: each row goes in front of the one before it.
    for (const M &message : page) {
        next.messages.prepend(message);
        ids.prepend(message.id);
        m_held.insert(message.id);
    }
    publishChange(std::move(next), { ConversationChange::Kind::PrependedPage, 0, page.size(), std::move(ids) });
    return true;
}

template <class M, class Key> void ConversationNotifier<M, Key>::addMessage(const M &message)
{
    if (!belongs(message))
        return;
    const qsizetype at = detail::indexOfHeld(this->state().messages, message.id, m_held);
    State next = this->takeState();
    if (at >= 0) {
        next.messages[at] = message;
        publishChange(std::move(next), { ConversationChange::Kind::Replaced, at, 1, { message.id } });
    } else {
        next.messages.append(message);
        m_held.insert(message.id);
        const qsizetype last = next.messages.size() - 1;
        publishChange(std::move(next), { ConversationChange::Kind::Appended, last, 1, { message.id } });
    }
}

template <class M, class Key> void ConversationNotifier<M, Key>::updateMessage(const M &message)
{
    const qsizetype at = detail::indexOfHeld(this->state().messages, message.id, m_held);
    if (at < 0) {
        publishChange(this->state(), rowsUnchanged());
        return;
    }
    State next = this->takeState();
    next.messages[at] = message;
    publishChange(std::move(next), { ConversationChange::Kind::Replaced, at, 1, { message.id } });
}

template <class M, class Key> void ConversationNotifier<M, Key>::removeMessage(const QString &messageId)
{
    const qsizetype at = detail::indexOfHeld(this->state().messages, messageId, m_held);
    if (at < 0) {
        publishChange(this->state(), rowsUnchanged());
        return;
    }
    State next = this->takeState();
    next.messages.removeAt(at);
    m_held.remove(messageId);
    publishChange(std::move(next), { ConversationChange::Kind::Removed, at, 1, { messageId } });
}

} // namespace quenli::providers
