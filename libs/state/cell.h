#pragma once

#include "state/node.h"

#include <deque>
#include <functional>
#include <utility>

namespace quenli::state {

namespace detail {
template <class T> class CellListener final : public Subscriber {
public:
    CellListener(QObject *context, Node *cell, std::function<void(const T &, const T &)> fn)
        : Subscriber(context, cell)
        , m_fn(std::move(fn))
    {
    }
    void transition(const T &previous, const T &next) { m_fn(previous, next); }

private:
    std::function<void(const T &, const T &)> m_fn;
};
} // namespace detail

/// A value that is set and read, such as the selected server id.
///
///     state::Cell<std::optional<QString>> selectedServerId;
///     state::listen(this, selectedServerId, [this](const auto &previous, const auto &next) { ... });
///     selectedServerId.set(u"s1"_s);   // listeners run now: (none, "s1")
///
/// Unlike every other holder, a cell calls its listeners at once, for every
/// change, in registration order: listeners act on transitions (leave a
/// channel, enter the next) and must see each pair, and a listener reading
/// another cell sees it as it is at that moment. Holders rebuilt on the cell
/// are rebuilt before the listeners run. A set() made by a listener is heard
/// by all listeners after the current pair has reached all of them. Watchers
/// (`watch`) are coalesced like those of any holder: at most one call per
/// event-loop turn, with the latest value.
template <class T> class Cell : public Node {
public:
    using Value = T;

    explicit Cell(T initial = T {}, QObject *parent = nullptr)
        : Node(parent)
        , m_value(std::move(initial))
    {
    }

    const T &read() const { return m_value; }

    /// Does nothing when `next` equals the current value.
    void set(T next)
    {
        if (next == m_value)
            return;
        T previous = std::exchange(m_value, std::move(next));
        changed();
        m_pending.emplace_back(std::move(previous), m_value);
        if (m_delivering)
            return;
        m_delivering = true;
        // Ends delivery even when a listener throws.
        struct Reset {
            Cell *cell;
            ~Reset()
            {
                cell->m_delivering = false;
                cell->m_pending.clear();
            }
        } reset { this };
        while (!m_pending.empty()) {
            const auto [before, after] = std::move(m_pending.front());
            m_pending.pop_front();
            for (const auto &subscriber : subscribers()) {
                if (auto *listener = dynamic_cast<detail::CellListener<T> *>(subscriber.data());
                    listener && listener->node() == this)
                    listener->transition(before, after);
            }
        }
    }

private:
    T m_value;
    std::deque<std::pair<T, T>> m_pending;
    bool m_delivering = false;
};

} // namespace quenli::state
