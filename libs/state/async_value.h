#pragma once

#include "state/lifetime.h"
#include "state/node.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace quenli::state {

/// The state of an asynchronous value. `data` is the last value that
/// arrived: it stays while the value reloads and after a failure.
template <class T> struct Async {
    enum class Status { Loading, Data, Error };

    Status status = Status::Loading;
    std::optional<T> data;
    std::exception_ptr error;

    bool isLoading() const { return status == Status::Loading; }
    bool hasError() const { return status == Status::Error; }
    bool hasData() const { return data.has_value(); }
};

template <class T> class AsyncValue;

/// One computation of an asynchronous value. It ends when the value is
/// computed again or disposed: its hooks run and its `QTimer` children stop.
/// Parent timers to it, use it as the context of connections, and check
/// `alive()` after every `co_await` before touching it.
class Scope : public QObject {
public:
    void onDispose(std::function<void()> hook) { m_lifetime.onDispose(std::move(hook)); }
    Alive alive() const { return m_lifetime.alive(); }
    /// Computes the value again (a real-time change arrived). Nothing once this computation ended.
    void invalidate()
    {
        if (!m_lifetime.isDisposed() && m_invalidate)
            m_invalidate();
    }

private:
    template <class T> friend class AsyncValue;
    Lifetime m_lifetime;
    std::function<void()> m_invalidate;
};

/// A value loaded by a coroutine: loading, data or error. Started on first
/// use, computed again when a source publishes or on `invalidate()`; the
/// completion of a computation that was superseded is dropped.
///
///     state::AsyncValue<QList<ServerExtension>> serverExtensions{
///         {&selectedServerId},
///         [this](state::Scope &scope) -> QCoro::Task<QList<ServerExtension>> {
///             const auto sid = selectedServerId.read();
///             if (!sid) co_return {};
///             auto *channel = realtime.channel(u"ext_panel:"_s + *sid);
///             QObject::connect(channel, &Channel::changed, &scope, [&scope] { scope.invalidate(); });
///             scope.onDispose([channel] { channel->unsubscribe(); });
///             co_return co_await fetchExtensions(*sid);
///         }};
///     serverExtensions.setAutoDispose(true);   // ends one turn after the last watcher left
///
/// Auto-disposed, it ends its computation and forgets its data; the next
/// watcher starts it afresh.
template <class T> class AsyncValue : public Node {
public:
    using Value = Async<T>;
    using Compute = std::function<QCoro::Task<T>(Scope &)>;

    explicit AsyncValue(Compute compute, QObject *parent = nullptr)
        : AsyncValue({}, std::move(compute), parent)
    {
    }
    AsyncValue(std::initializer_list<Node *> sources, Compute compute, QObject *parent = nullptr)
        : Node(parent)
        , m_compute(std::move(compute))
        , m_stamp(sources)
    {
        for (Node *source : sources)
            track(source);
    }
    ~AsyncValue() override { endComputation(false); }

    const Async<T> &read()
    {
        if (!m_scope)
            start();
        return m_state;
    }

    /// Computes again, keeping the last data meanwhile. Before the first use it does nothing.
    void invalidate()
    {
        if (m_scope)
            start();
    }

    void dispose() override
    {
        endComputation(true);
        m_state = {};
        bumpRevision();
    }

protected:
    void runEffect() override
    {
        if (m_scope && m_stamp.moved())
            start();
    }

private:
    void start()
    {
        const bool restart = m_scope != nullptr;
        endComputation(true);
        m_scope = std::make_unique<Scope>();
        m_scope->m_invalidate = [this] { invalidate(); };
        m_stamp.take();
        const quint64 generation = ++m_generation;
        if (restart && m_state.status != Async<T>::Status::Loading) {
            m_state.status = Async<T>::Status::Loading;
            m_state.error = nullptr;
            changed();
        }
        instanceBuilt();
        drive(this, generation, m_compute, m_scope.get());
    }

    void endComputation(bool later)
    {
        if (!m_scope)
            return;
        ++m_generation;
        std::unique_ptr<Scope> scope = std::move(m_scope);
        scope->m_lifetime.dispose(scope.get());
        // Its connections may be delivering right now.
        if (later)
            scope.release()->deleteLater();
    }

    // The frame keeps a copy of `compute`, whose captures a coroutine lambda still uses.
    // Started unawaited: it catches what it awaits and reports through the state.
    static QCoro::Task<> drive(QPointer<AsyncValue> self, quint64 generation, Compute compute, Scope *scope)
    {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value = co_await compute(*scope);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self || self->m_generation != generation)
            co_return;
        if (value) {
            self->m_state = Async<T> { Async<T>::Status::Data, std::move(value), nullptr };
        } else {
            self->m_state.status = Async<T>::Status::Error;
            self->m_state.error = error;
        }
        self->changed();
    }

    Compute m_compute;
    detail::SourceStamp m_stamp;
    std::unique_ptr<Scope> m_scope;
    Async<T> m_state;
    quint64 m_generation = 0;
};

} // namespace quenli::state
