#include "ui/dashboard/dashboard_wiring.h"

#include "module/backend_session.h"

namespace quenli::ui::dashboard {

DashboardWiring wireDashboard(module::BackendSession &backend, config::ThemeManager &theme, core::ErrorZone &zone)
{
    return DashboardWiring {
        .panels { backend.auth(), backend.presence(), backend.servers(), backend.permissions(), backend.messages(),
            backend.social(), theme, zone },
        .voice = backend.voice(),
        .extensions = backend.extensions(),
        .banners = backend.banners(),
        .calls = CallActions::from(backend.voice()),
    };
}

} // namespace quenli::ui::dashboard
