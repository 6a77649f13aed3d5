#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::shell {

class SessionControl;

/// The error zone's handler. An authentication error (an expired sign-in,
/// typically) is logged and signs the user out once the backend client is
/// set up, unless the service was only busy or failing (429, 5xx), which
/// keeps the session; anything else is logged with its stack. Nothing is shown and the
/// application keeps running.
class UnhandledErrorHandler {
public:
    /// `session` gives the sign-out, or null while the backend client is not set up.
    UnhandledErrorHandler(core::ErrorZone &zone, std::function<SessionControl *()> session);

    void operator()(std::exception_ptr error) const;

private:
    core::ErrorZone &m_zone;
    std::function<SessionControl *()> m_session;
    // One sign-out at a time: a sign-out that itself fails with an
    // authentication error must not start the next one.
    std::shared_ptr<bool> m_signingOut = std::make_shared<bool>(false);
};

} // namespace quenli::shell
