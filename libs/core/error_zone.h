#pragma once

#include <QCoroTask>

#include <QString>

#include <exception>
#include <functional>

namespace quenli::core {

/// Where failures nobody awaited end up: detached tasks, event handlers
/// (forwarded by the host's QApplication::notify) and real-time callbacks.
/// The handler decides what to do (log, sign out); it never throws out.
class ErrorZone {
public:
    using Handler = std::function<void(std::exception_ptr)>;

    ErrorZone();
    explicit ErrorZone(Handler handler);

    void setHandler(Handler handler);
    void report(std::exception_ptr error) noexcept;

    /// The default report: "Unhandled error: " + text form, a line break and the stack.
    static QString formatUnhandled(std::exception_ptr error);

private:
    Handler m_handler;
};

/// Starts `task` without awaiting it; an exception it throws goes to `zone`.
/// (An unobserved coroutine exception would otherwise vanish.)
void detach(ErrorZone &zone, QCoro::Task<> task);

} // namespace quenli::core
