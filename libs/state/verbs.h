#pragma once

#include "state/cell.h"
#include "state/node.h"

#include <functional>
#include <utility>

namespace quenli::state {

namespace detail {

template <class H> class Watcher final : public Subscriber {
public:
    using Value = typename H::Value;

    Watcher(QObject *context, H &holder, std::function<void(const Value &)> fn)
        : Subscriber(context, &holder)
        , m_holder(holder)
        , m_fn(std::move(fn))
    {
    }
    void start()
    {
        const Value &value = m_holder.read();
        m_seen = m_holder.revision();
        m_fn(value);
    }
    void deliver() override
    {
        const quint64 revision = m_holder.revision();
        if (revision == m_seen)
            return;
        m_seen = revision;
        m_fn(m_holder.read());
    }

private:
    H &m_holder;
    std::function<void(const Value &)> m_fn;
};

template <class H> class Listener final : public Subscriber {
public:
    using Value = typename H::Value;

    Listener(QObject *context, H &holder, std::function<void(const Value &, const Value &)> fn)
        : Subscriber(context, &holder)
        , m_holder(holder)
        , m_fn(std::move(fn))
        , m_previous(holder.read())
    {
        m_seen = holder.revision();
    }
    void deliver() override
    {
        const quint64 revision = m_holder.revision();
        if (revision == m_seen)
            return;
        m_seen = revision;
        const Value previous = std::exchange(m_previous, m_holder.read());
        m_fn(previous, m_previous);
    }

private:
    H &m_holder;
    std::function<void(const Value &, const Value &)> m_fn;
    Value m_previous;
};

} // namespace detail

/// Calls `fn(value)` now with the current snapshot, then after each turn in
/// which the holder published a new one. Bound to `context`: when it is
/// deleted the watch ends and `fn` is never called again. The watch keeps an
/// auto-disposed holder alive.
///
///     state::watch(this, servers, [this](const QList<Server> &list) { m_rail->setServers(list); });
template <class H, class F> Subscription watch(QObject *context, H &holder, F &&fn)
{
    auto *watcher = new detail::Watcher<H>(context, holder, std::forward<F>(fn));
    Subscription subscription(watcher);
    watcher->start();
    return subscription;
}

/// Calls `fn(previous, next)` from the next publication on, at most once per
/// turn. Bound to `context` like watch().
template <class H, class F> Subscription listen(QObject *context, H &holder, F &&fn)
{
    return Subscription(new detail::Listener<H>(context, holder, std::forward<F>(fn)));
}

/// A cell's listeners hear every change at once, in registration order (see Cell).
template <class T, class F> Subscription listen(QObject *context, Cell<T> &cell, F &&fn)
{
    return Subscription(new detail::CellListener<T>(context, &cell, std::forward<F>(fn)));
}

/// The current snapshot, without watching.
template <class H> decltype(auto) read(H &holder)
{
    return holder.read();
}

/// Computes an asynchronous value again; its stale completion is dropped.
template <class H> void invalidate(H &holder)
{
    holder.invalidate();
}

/// Registers a hook run when the notifier or computation scope ends.
template <class L> void onDispose(L &lifetimeOwner, std::function<void()> hook)
{
    lifetimeOwner.onDispose(std::move(hook));
}

} // namespace quenli::state
