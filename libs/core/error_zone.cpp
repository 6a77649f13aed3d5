/*
 * Gathers exceptions that no caller awaits and hands them to one replaceable handler, by default a
 * logged warning with the stack. A detached task runs inside a wrapper coroutine that catches what
 * it throws and reports it to the zone.
 */
#include "core/error_zone.h"

#include "core/errors.h"
#include "core/logging.h"

namespace quenli::core {

ErrorZone::ErrorZone()
    : m_handler([](std::exception_ptr error) { qCWarning(lcCore).noquote() << formatUnhandled(error); })
{
}

ErrorZone::ErrorZone(Handler handler)
    : m_handler(std::move(handler))
{
}

void ErrorZone::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void ErrorZone::report(std::exception_ptr error) noexcept
{
    try {
        // With an empty handler the error is dropped without a log line.
        if (m_handler)
            m_handler(error);
    } catch (...) {
        qCCritical(lcCore).noquote() << "Error handler failed:" << describeException(std::current_exception());
    }
}

QString ErrorZone::formatUnhandled(std::exception_ptr error)
{
    const QStringList stack = stackTraceOf(error);
    return QStringLiteral("Unhandled error: ") + describeException(error) + QLatin1Char('\n')
        + (stack.isEmpty() ? QStringLiteral("(no stack trace)") : stack.join(QLatin1Char('\n')));
}

namespace {

// The task is taken by value so that it lives in this frame across suspensions. The zone is only
// pointed to and must outlive the task.
QCoro::Task<> guarded(ErrorZone *zone, QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        zone->report(std::current_exception());
    }
}

} // namespace

void detach(ErrorZone &zone, QCoro::Task<> task)
{
    // The wrapper's frame outlives the discarded Task object and frees itself when done.
    guarded(&zone, std::move(task));
}

} // namespace quenli::core
