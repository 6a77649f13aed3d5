/*
 * Sorts an escaped exception by rethrowing it, and either only logs it or also starts a sign-out.
 * The sign-out runs detached in the same error zone, and a shared flag set before its start and
 * cleared at its end keeps a second one from starting meanwhile.
 */
#include "shell/unhandled_error_handler.h"

#include "shell/session_control.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "core/logging.h"

namespace quenli::shell {
namespace {

QCoro::Task<> signOutOnce(SessionControl *session, std::shared_ptr<bool> busy)
{
    // The destructor clears the flag on every way out, including an exception other than
    // AuthError. Shared ownership keeps the flag valid even if the handler goes first.
    struct Done {
        std::shared_ptr<bool> busy;
        ~Done() { *busy = false; }
    } done { busy };
    try {
        co_await session->signOut();
    } catch (const core::AuthError &) {
        // Reported in the plain form: another sign-out would fail the same way.
        qCDebug(core::lcShell).noquote() << core::ErrorZone::formatUnhandled(std::current_exception());
    }
}

} // namespace

UnhandledErrorHandler::UnhandledErrorHandler(core::ErrorZone &zone, std::function<SessionControl *()> session)
    : m_zone(zone)
    , m_session(std::move(session))
{
}

void UnhandledErrorHandler::operator()(std::exception_ptr error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const core::AuthError &auth) {
        if (auth.isTransient()) {
            // The service is busy or failing: the session stays for the next try.
            qCDebug(core::lcShell).noquote() << core::ErrorZone::formatUnhandled(error);
            return;
        }
        qCDebug(core::lcShell).noquote() << QStringLiteral("Auth error (expired session): ") + auth.message();
        SessionControl *session = m_session ? m_session() : nullptr;
        if (session && !*m_signingOut) {
            *m_signingOut = true;
            // The flag is set before this call because the coroutine may finish at once and clear
            // it; setting it afterwards would leave it true and block later sign-outs.
            core::detach(m_zone, signOutOnce(session, m_signingOut));
        }
    } catch (...) {
        qCDebug(core::lcShell).noquote() << core::ErrorZone::formatUnhandled(error);
    }
}

} // namespace quenli::shell
