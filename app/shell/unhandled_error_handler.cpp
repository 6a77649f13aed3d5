#include "shell/unhandled_error_handler.h"

#include "shell/session_control.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "core/logging.h"

namespace quenli::shell {

UnhandledErrorHandler::UnhandledErrorHandler(core::ErrorZone &zone, std::function<SessionControl *()> session)
    : m_zone(zone), m_session(std::move(session))
{
}

void UnhandledErrorHandler::operator()(std::exception_ptr error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const core::AuthError &auth) {
        qCDebug(core::lcShell).noquote() << QStringLiteral("Auth error (expired session): ") + auth.message();
        if (SessionControl *session = m_session ? m_session() : nullptr)
            core::detach(m_zone, session->signOut());
    } catch (...) {
        qCDebug(core::lcShell).noquote() << core::ErrorZone::formatUnhandled(error);
    }
}

} // namespace quenli::shell
