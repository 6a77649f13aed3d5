#pragma once

#include "state/notifier.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>

namespace quenli::providers {

template <class M> struct PinnedMessages {
    /// Newest message first; new pins in front.
    QList<M> messages;
    bool isLoading = false;
};

/// The pinned messages of the open channel or conversation, for the pinned panel.
template <class M, class Key> class PinnedNotifier : public state::Notifier<PinnedMessages<M>> {
public:
    using State = PinnedMessages<M>;

    /// Puts a message in front unless one with its id is listed.
    void addPinned(const M &message)
    {
        const State &current = this->state();
        for (const M &entry : current.messages) {
            if (entry.id == message.id)
                return;
        }
        State next = current;
        next.messages.prepend(message);
        this->publish(next);
    }

    void removePinned(const QString &messageId)
    {
        State next = this->state();
        next.messages.removeIf([&](const M &entry) { return entry.id == messageId; });
        this->publish(next);
    }

protected:
    /// Empties the list and fetches. Only the latest load's reply is shown,
    /// so a slow answer for the previous conversation cannot replace it.
    [[nodiscard]] QCoro::Task<> loadPinned(Key key);
    [[nodiscard]] virtual QCoro::Task<QList<M>> fetchPinned(Key key) = 0;

private:
    quint64 m_generation = 0;
};

template <class M, class Key> QCoro::Task<> PinnedNotifier<M, Key>::loadPinned(Key key)
{
    const quint64 generation = ++m_generation;
    State loading;
    loading.isLoading = true;
    this->publish(loading);

    auto alive = this->alive();
    std::exception_ptr failure;
    QList<M> pinned;
    try {
        auto task = fetchPinned(key);
        pinned = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && generation == m_generation) {
        State next;
        if (!failure)
            next.messages = pinned;
        this->publish(next);
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quenli::providers
