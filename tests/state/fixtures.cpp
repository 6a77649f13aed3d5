#include "fixtures.h"

#include "core/errors.h"

#include <QCoreApplication>

namespace quenli::state::testing {

void turn()
{
    QCoreApplication::processEvents();
}

void drain()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

namespace {
struct CallAwaiter {
    std::shared_ptr<PendingCall> call;
    bool await_ready() const noexcept { return call->finished; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { call->waiter = waiter; }
    void await_resume() const noexcept { }
};
} // namespace

QCoro::Task<QString> FakeBackend::fetch(QString key)
{
    auto call = std::make_shared<PendingCall>();
    call->key = std::move(key);
    m_calls.append(call);
    // Named: GCC 12 destroys a temporary awaiter twice when the coroutine throws later.
    CallAwaiter awaiter { call };
    co_await awaiter;
    if (!call->failure.isEmpty())
        throw core::PlainError(call->failure);
    co_return call->value;
}

void FakeBackend::succeed(int call, const QString &value)
{
    m_calls.at(call)->value = value;
    finish(*m_calls.at(call));
}

void FakeBackend::fail(int call, const QString &message)
{
    m_calls.at(call)->failure = message;
    finish(*m_calls.at(call));
}

void FakeBackend::finish(PendingCall &call)
{
    Q_ASSERT(!call.finished);
    call.finished = true;
    if (auto waiter = std::exchange(call.waiter, {}))
        waiter.resume();
}

ItemsNotifier::ItemsNotifier(FakeBackend &backend, core::ErrorZone &zone, QString key, Journal &journal)
    : m_backend(backend)
    , m_key(std::move(key))
    , m_journal(journal)
{
    ++m_journal.built;
    m_journal.keys.append(m_key);
    m_ticker = new QTimer(this);
    m_ticker->start(60'000);
    onDispose([this] { ++m_journal.disposals; });
    core::detach(zone, load());
}

QCoro::Task<> ItemsNotifier::load()
{
    auto alive = this->alive();
    Journal &journal = m_journal;
    const QString value = co_await m_backend.fetch(m_key);
    if (!alive) {
        ++journal.dropped;
        co_return;
    }
    publish({ value });
}

} // namespace quenli::state::testing
