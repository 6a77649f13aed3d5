#pragma once

#include "core/clock.h"
#include "core/error_zone.h"
#include "core/preferences.h"
#include "platform/host_contract.h"

#include <memory>

namespace quenli::shell {
class SessionControl;
}

namespace quenli::module {

class BackendSession;

/// The composition root: what the module's parts share, owned in one place
/// and handed down. The backend client, its services and the state store join
/// it when the backend client is set up.
class AppContext {
public:
    struct Options {
        QString preferencesPath = core::Preferences::defaultFilePath();
        core::Timings timings;
        std::shared_ptr<core::Clock> clock = std::make_shared<core::SystemClock>();
    };

    AppContext(platform::PlatformServices &platform, Options options);
    ~AppContext();

    platform::PlatformServices &platform() { return m_platform; }
    core::Preferences &preferences() { return m_preferences; }
    const core::Clock &clock() const { return *m_clock; }
    const core::Timings &timings() const { return m_timings; }
    core::ErrorZone &errorZone() { return m_errorZone; }

    /// The sign-out the error zone uses; null until the backend client is set up.
    shell::SessionControl *session() const { return m_session; }
    void setSession(shell::SessionControl *session) { m_session = session; }

    /// The backend client and its holders; null until the start-up sets them up.
    BackendSession *backend() const { return m_backend.get(); }
    /// Takes the backend of the run; it also becomes the session the error zone ends.
    void setBackend(std::unique_ptr<BackendSession> backend);

private:
    platform::PlatformServices &m_platform;
    core::Preferences m_preferences;
    std::shared_ptr<core::Clock> m_clock;
    core::Timings m_timings;
    core::ErrorZone m_errorZone;
    shell::SessionControl *m_session = nullptr;
    std::unique_ptr<BackendSession> m_backend;
};

} // namespace quenli::module
