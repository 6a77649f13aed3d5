#pragma once

#include "state/node.h"

#include <functional>
#include <initializer_list>
#include <optional>

namespace quenli::state {

/// A value computed from other holders. It recomputes lazily, when read or
/// at the end of a turn in which a source changed, and publishes only when the
/// result differs (`==`) from the last one, so an unchanged "is signed in"
/// never tears a screen down.
///
///     state::Derived<bool> isSignedIn{{&currentUser}, [this] { return currentUser.read().user != nullptr; }};
///     state::watch(this, isSignedIn, [this](bool signedIn) { showRoute(signedIn); });
template <class T> class Derived : public Node {
public:
    using Value = T;

    Derived(std::initializer_list<Node *> sources, std::function<T()> compute, QObject *parent = nullptr)
        : Node(parent)
        , m_compute(std::move(compute))
    {
        for (Node *source : sources)
            track(source);
    }

    const T &read()
    {
        sync();
        return *m_value;
    }

    /// Forgets the value; the next read computes it again.
    void dispose() override
    {
        m_value.reset();
        m_dirty = true;
    }

protected:
    void sourceChanged(Node *, Effects &effects) override
    {
        if (m_dirty)
            return;
        m_dirty = true;
        scheduleFlush();
        notifyDependents(effects);
    }

    void sync() override
    {
        if (!m_dirty)
            return;
        m_dirty = false;
        T next = m_compute();
        if (!m_value || !(next == *m_value)) {
            m_value = std::move(next);
            bumpRevision();
        }
    }

private:
    std::function<T()> m_compute;
    std::optional<T> m_value;
    bool m_dirty = true;
};

} // namespace quenli::state
