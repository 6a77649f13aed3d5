#pragma once

#include "state/lifetime.h"
#include "state/node.h"

#include <functional>
#include <utility>

namespace quenli::state {

/// Base of a holder class that owns a state and publishes immutable snapshots
/// (`std::shared_ptr<const T>` or implicitly shared Qt values). Every
/// publication is a new snapshot: watchers compare by identity, so publishing
/// an equal copy still reaches them.
///
///     class ServersNotifier : public state::Notifier<QList<Server>> {
///     public:
///         ServersNotifier(ServerService &service, std::optional<QString> userId) {
///             if (userId) detach(zone, load(*userId));
///         }
///     private:
///         QCoro::Task<> load(QString userId) {
///             auto alive = this->alive();
///             auto servers = co_await m_service.fetchServersOrdered(userId);
///             if (alive) publish(std::move(servers));
///         }
///     };
///
/// Once disposed, a notifier drops further publications, so a late result of
/// a coroutine it started is applied to nothing.
template <class S> class Notifier : public Node {
public:
    using Value = S;

    explicit Notifier(S initial = S {}, QObject *parent = nullptr)
        : Node(parent)
        , m_state(std::move(initial))
    {
    }

    const S &state() const { return m_state; }
    const S &read() const { return m_state; }

    /// A hook run once, when this instance is disposed (close its channel).
    void onDispose(std::function<void()> hook) { m_lifetime.onDispose(std::move(hook)); }
    /// Check it after every `co_await` before touching the notifier.
    Alive alive() const { return m_lifetime.alive(); }
    bool isDisposed() const { return m_lifetime.isDisposed(); }
    /// Runs the hooks, stops the notifier's child timers and ends publishing.
    /// Holders and families call it; whoever owns a notifier directly calls it before deleting it.
    void dispose() override { m_lifetime.dispose(this); }

protected:
    void publish(S next)
    {
        if (isDisposed())
            return;
        m_state = std::move(next);
        changed();
    }
    /// Moves the state out, to be changed and published again. When no
    /// watcher kept a copy, an implicitly shared list then changes in place
    /// instead of being copied whole; a kept copy still detaches. Publish
    /// before returning to the event loop.
    S takeState() { return std::exchange(m_state, S {}); }

private:
    S m_state;
    Lifetime m_lifetime;
};

} // namespace quenli::state
