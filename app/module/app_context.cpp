/*
 * Builds the shared parts from the options and takes over the backend when start-up delivers it.
 */
#include "module/app_context.h"

#include "module/backend_session.h"

namespace quenli::module {

AppContext::AppContext(platform::PlatformServices &platform, Options options)
    : m_platform(platform)
    , m_preferences(std::move(options.preferencesPath))
    , m_clock(std::move(options.clock))
    , m_timings(options.timings)
{
}

// Defined here because destroying the unique_ptr needs the complete BackendSession, which the
// header only declares.
AppContext::~AppContext() = default;

void AppContext::setBackend(std::unique_ptr<BackendSession> backend)
{
    m_backend = std::move(backend);
    // A plain pointer into m_backend, so it has to be renewed whenever the backend is replaced.
    m_session = m_backend.get();
}

} // namespace quenli::module
