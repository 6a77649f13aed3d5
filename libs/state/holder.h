#pragma once

#include "state/node.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>

namespace quenli::state {

/// Owns one notifier instance, built on first use. Kept for the run, or
/// rebuilt whenever a source holder publishes a new snapshot:
///
///     state::Holder<UserCacheNotifier> userCache{[this] { return std::make_unique<UserCacheNotifier>(...); }};
///     state::Holder<ServersNotifier> servers{{&currentUser}, [this] {
///         return std::make_unique<ServersNotifier>(serverService.get(), currentUser.read().userId);
///     }};
///     state::watch(this, servers, [this](const QList<Server> &list) { ... });
///     co_await servers.get().refresh();
///
/// On a rebuild the old instance is disposed at once (its hooks run, its
/// timers stop, its late results are dropped) and deleted later, and a fresh
/// one starts empty and loads. Watch the holder, never the instance: the
/// holder stays and publishes the fresh instance's snapshots. Only holders
/// already built are rebuilt; the others build from the current sources on
/// first use.
template <class N> class Holder : public Node {
public:
    using Value = std::remove_cvref_t<decltype(std::declval<const N &>().state())>;
    using Factory = std::function<std::unique_ptr<N>()>;

    explicit Holder(Factory make, QObject *parent = nullptr)
        : Holder({}, std::move(make), parent)
    {
    }
    Holder(std::initializer_list<Node *> sources, Factory make, QObject *parent = nullptr)
        : Node(parent)
        , m_make(std::move(make))
        , m_stamp(sources)
    {
        for (Node *source : sources)
            track(source);
    }
    ~Holder() override
    {
        if (m_instance) {
            untrack(m_instance.get());
            m_instance->dispose();
        }
    }

    /// The current instance, for its operations.
    N &get()
    {
        if (!m_instance)
            build();
        return *m_instance;
    }
    const Value &read() { return get().state(); }

    /// Disposes the current instance; the next use builds a fresh one.
    void dispose() override
    {
        if (!m_instance)
            return;
        std::unique_ptr<N> old = std::move(m_instance);
        untrack(old.get());
        old->dispose();
        // The old instance may be on the stack (a rebuild its own publication caused).
        old.release()->deleteLater();
        bumpRevision();
    }

protected:
    void sourceChanged(Node *source, Effects &effects) override
    {
        if (source == m_instance.get()) {
            bumpRevision();
            scheduleFlush();
            notifyDependents(effects);
        } else {
            Node::sourceChanged(source, effects);
        }
    }

    void runEffect() override
    {
        if (!m_instance || !m_stamp.moved())
            return;
        dispose();
        build();
        changed();
    }

private:
    void build()
    {
        m_stamp.take();
        m_instance = m_make();
        track(m_instance.get());
        instanceBuilt();
    }

    Factory m_make;
    detail::SourceStamp m_stamp;
    std::unique_ptr<N> m_instance;
};

} // namespace quenli::state
