#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace quenli::state {

/// A liveness token: true until the instance it was taken from is disposed or
/// destroyed. Take it before a `co_await`, check it after:
///
///     auto alive = this->alive();
///     const auto rows = co_await m_service.fetchServers(id);
///     if (!alive)
///         co_return;            // disposed meanwhile: drop the result
///     publish(rows);
class Alive {
public:
    Alive() = default;
    explicit operator bool() const { return !m_token.expired(); }

private:
    friend class Lifetime;
    explicit Alive(std::weak_ptr<const int> token)
        : m_token(std::move(token))
    {
    }
    std::weak_ptr<const int> m_token;
};

/// The end of one instance: disposal hooks, a liveness token and the timers
/// parented to the owner. Disposal happens once.
class Lifetime {
public:
    Lifetime();
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;

    /// Runs at disposal, in registration order (close a channel, leave a room).
    /// Registered after disposal, the hook runs at once.
    void onDispose(std::function<void()> hook);
    Alive alive() const { return Alive(m_token); }
    bool isDisposed() const { return m_disposed; }

    /// Turns the token false, stops the `QTimer` children of `owner` and runs the hooks.
    void dispose(QObject *owner);

private:
    std::shared_ptr<const int> m_token;
    std::vector<std::function<void()>> m_hooks;
    bool m_disposed = false;
};

} // namespace quenli::state
