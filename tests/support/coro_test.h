#pragma once

// Runs a coroutine to completion in a local event loop, for test bodies:
//   const auto rows = quenli::testing::runTask(client.from("users").select().execute());
// Rethrows what the task threw; fails the test (throws) after the time-out.

#include <QCoroTask>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quenli::testing {

namespace detail {
/// What a driven task leaves behind. Shared with the driver, since a task
/// that outlives its time-out finishes after runTask has returned.
template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QPointer<QEventLoop> loop;
};
struct Nothing { };

template <class T> QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

inline QCoro::Task<Nothing> asNothing(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return Nothing {};
}

template <class T> std::shared_ptr<Outcome<T>> await(QCoro::Task<T> task, int timeoutMs)
{
    QEventLoop loop;
    auto outcome = std::make_shared<Outcome<T>>();
    outcome->loop = &loop;
    drive(std::move(task), outcome);
    if (!outcome->done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!outcome->done)
        throw std::runtime_error("coroutine did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return outcome;
}
} // namespace detail

template <class T> T runTask(QCoro::Task<T> task, int timeoutMs = 15000)
{
    return std::move(*detail::await(std::move(task), timeoutMs)->value);
}

inline void runTask(QCoro::Task<> task, int timeoutMs = 15000)
{
    detail::await(detail::asNothing(std::move(task)), timeoutMs);
}

/// Runs the event loop until `condition` holds or the time-out passes. The
/// loop sleeps between events; a short tick wakes it for conditions that no
/// event announces (a row another process writes).
template <class F> bool waitUntil(F condition, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(5);
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

namespace detail {
// Counts every event the application delivers: posted events, timers that
// fire, sockets that become ready.
class EventCounter final : public QObject {
public:
    EventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    EventCounter(const EventCounter &) = delete;
    EventCounter &operator=(const EventCounter &) = delete;
    bool eventFilter(QObject *, QEvent *) override
    {
        ++count;
        return false;
    }
    int count = 0;
};
} // namespace detail

/// Runs the event loop until it goes quiet: `busy()` is false (say, no
/// request to another process awaits its answer) and several turns in a row
/// deliver no event. The fakes answer on zero timers and local sockets, so
/// their replies and what those start count as events. A timer not yet due
/// is not waited for: wait on its effect instead. False after the time-out.
template <class F> bool waitUntilQuiet(F busy, int timeoutMs = 15000)
{
    constexpr int kQuietTurns = 3;
    detail::EventCounter events;
    QElapsedTimer timer;
    timer.start();
    // Wakes a loop that sleeps while an answer from elsewhere is awaited.
    QTimer tick;
    tick.setInterval(5);
    for (int quiet = 0; quiet < kQuietTurns;) {
        if (timer.elapsed() > timeoutMs)
            return false;
        if (busy()) {
            quiet = 0;
            if (!tick.isActive())
                tick.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            continue;
        }
        tick.stop();
        const int before = events.count;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool dispatched = QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
        quiet = dispatched || events.count != before ? 0 : quiet + 1;
    }
    return true;
}

inline bool waitUntilQuiet(int timeoutMs = 15000)
{
    return waitUntilQuiet([] { return false; }, timeoutMs);
}

} // namespace quenli::testing
