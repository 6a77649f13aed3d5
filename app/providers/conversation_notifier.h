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

/// One open conversation as its list shows it.
template <class M> struct ConversationMessages {
    /// Oldest first; an id appears once.
    QList<M> messages;
    /// Older messages may exist.
    bool hasMore = true;
    /// The first page is being fetched.
    bool isLoading = false;
    /// An older page is being fetched.
    bool isLoadingMore = false;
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

template <class M> QSet<QString> idsOf(const QList<M> &list)
{
    QSet<QString> ids;
    ids.reserve(list.size());
    for (const M &message : list)
        ids.insert(message.id);
    return ids;
}

/// A page (newest first) followed by the entries of `current` that the page
/// lacks and `known` does not hold: messages delivered while the page was on
/// its way, which it may not include yet.
template <class M> QList<M> pageWithArrivals(const QList<M> &page, const QList<M> &current, const QSet<QString> &known)
{
    QList<M> list(page.crbegin(), page.crend());
    const QSet<QString> inPage = idsOf(page);
    for (const M &message : current) {
        if (!inPage.contains(message.id) && !known.contains(message.id))
            list.append(message);
    }
    return list;
}

/// An older page (newest first) put in front of `current`. Only held
/// messages not newer than the page can repeat one of its rows, and they sit
/// at the front of the list, so the search stops at the first newer one.
template <class M> QList<M> olderPageInFront(const QList<M> &page, const QList<M> &current)
{
    QSet<QString> held;
    if (!page.isEmpty()) {
        const auto newestOfPage = page.first().createdAt;
        for (const M &message : current) {
            if (newestOfPage < message.createdAt)
                break;
            held.insert(message.id);
        }
    }
    QList<M> list;
    list.reserve(page.size() + current.size());
    for (auto it = page.crbegin(); it != page.crend(); ++it) {
        if (!held.contains(it->id))
            list.append(*it);
    }
    list.append(current);
    return list;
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
    QCoro::Task<> loadMore();
    /// Fetches the newest page again without emptying the list first; older
    /// pages are dropped. On failure nothing changes.
    QCoro::Task<> softReload();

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

    QCoro::Task<> loadConversation(Key key);
    virtual QCoro::Task<QList<M>> fetchPage(Key key, std::optional<services::MessageCursor> before) = 0;
    /// Whether a message from the feed belongs to the open conversation.
    virtual bool belongs(const M &message) const = 0;

    services::MessageService &m_service;

private:
    static bool isFullPage(const QList<M> &page) { return page.size() >= services::kMessagePageSize; }

    PageFollowUp m_followUp;
    std::optional<Key> m_key;
    /// Counts loads: a reply of an earlier one is dropped.
    quint64 m_generation = 0;
    /// Counts list replacements by softReload: an older page fetched for the
    /// list it replaced would leave a gap.
    quint64 m_epoch = 0;
};

template <class M, class Key> QCoro::Task<> ConversationNotifier<M, Key>::loadConversation(Key key)
{
    m_key = key;
    const quint64 generation = ++m_generation;
    State loading;
    loading.isLoading = true;
    this->publish(loading);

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
        if (!failure) {
            // The list was emptied above: whatever it holds now arrived meanwhile.
            next.messages = detail::pageWithArrivals(page, next.messages, {});
            next.hasMore = isFullPage(page);
        }
        this->publish(next);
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
    State loading = current;
    loading.isLoadingMore = true;
    this->publish(loading);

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
    State next = this->state();
    next.isLoadingMore = false;
    if (failure || epoch != m_epoch) {
        this->publish(next);
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    next.hasMore = isFullPage(page);
    next.messages = detail::olderPageInFront(page, next.messages);
    this->publish(next);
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
    auto alive = this->alive();
    const std::optional<services::MessageCursor> newest;
    auto task = fetchPage(key, newest);
    const QList<M> page = co_await task;
    if (!alive || generation != m_generation)
        co_return;
    State next = this->state();
    next.messages = detail::pageWithArrivals(page, next.messages, known);
    next.hasMore = isFullPage(page);
    ++m_epoch;
    this->publish(next);
}

template <class M, class Key> void ConversationNotifier<M, Key>::addMessage(const M &message)
{
    if (!belongs(message))
        return;
    State next = this->state();
    const qsizetype at = detail::indexOfMessage(next.messages, message.id);
    if (at >= 0)
        next.messages[at] = message;
    else
        next.messages.append(message);
    this->publish(next);
}

template <class M, class Key> void ConversationNotifier<M, Key>::updateMessage(const M &message)
{
    State next = this->state();
    const qsizetype at = detail::indexOfMessage(next.messages, message.id);
    if (at >= 0)
        next.messages[at] = message;
    this->publish(next);
}

template <class M, class Key> void ConversationNotifier<M, Key>::removeMessage(const QString &messageId)
{
    State next = this->state();
    const qsizetype at = detail::indexOfMessage(next.messages, messageId);
    if (at >= 0)
        next.messages.removeAt(at);
    this->publish(next);
}

} // namespace quenli::providers
