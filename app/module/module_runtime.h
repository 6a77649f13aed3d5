#pragma once

#include "module/app_context.h"

#include "shell/platform_utils.h"
#include "ui/shell/root_frame.h"
#include "ui/shell/router.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace quenli::config {
class ThemeManager;
class ThemeModeNotifier;
}

namespace quenli::services {
class UpdateService;
}

namespace quenli::shell {
class ConnectivityNotifier;
class DesktopIntegration;
class InstallerLauncher;
class SignatureVerifier;
}

namespace quenli::ui::shell {
class RouterHolder;
}

namespace quenli::module {

/// Everything the module keeps alive between its entry and the host's
/// shutdown call, and the start-up sequence that builds it.
class ModuleRuntime final : public QObject {
public:
    struct Options {
        AppContext::Options context;
        /// Sets up the backend client (restoring the stored sign-in) and gives
        /// the context its session; runs before the desktop set-up.
        std::function<QCoro::Task<>(AppContext &)> backendSetUp;
        /// What the routes follow, for tests; unset, the authentication holders
        /// of the backend (nobody signed in without one).
        std::function<ui::shell::AuthRouteState()> routeState;
        /// Replaces screens of the route table (a null entry keeps the default).
        ui::shell::RouteTable screens;
        /// Whether the platform keeps settings in a registry (HDR, ducking).
        bool registryPlatform = shell::kRegistryPlatform;
        /// Debug lines on standard output; tests read them themselves.
        bool stdoutLogging = true;
    };

    ModuleRuntime(platform::HostContext &host, Options options);
    ~ModuleRuntime() override;

    /// Installs logging and the error zone, then starts the start-up sequence
    /// without waiting for it.
    void start();

    AppContext &context() { return m_context; }
    ui::shell::RouterHolder *routes() const { return m_routes.get(); }
    ui::shell::RootFrame *root() const { return m_root; }
    shell::DesktopIntegration *desktop() const { return m_desktop.get(); }
    shell::ConnectivityNotifier *connectivity() const { return m_connectivity.get(); }
    config::ThemeModeNotifier *themeMode() const { return m_themeMode.get(); }
    config::ThemeManager *theme() const { return m_theme.get(); }
    /// The update check of the run (the main screen runs it periodically);
    /// null on a platform that cannot start processes.
    services::UpdateService *updates() const { return m_updates.get(); }
    const shell::PlatformUtils &platformUtils() const { return m_platformUtils; }
    /// Set once the start-up sequence has shown the root page or given up.
    bool startUpFinished() const { return m_startUpFinished; }

private:
    [[nodiscard]] QCoro::Task<> startUp();
    void showRoot();
    void followAuthentication();
    ui::shell::RouteTable routeTable();

    platform::HostContext &m_host;
    Options m_options;
    AppContext m_context;
    shell::PlatformUtils m_platformUtils;
    std::unique_ptr<config::ThemeModeNotifier> m_themeMode;
    std::unique_ptr<config::ThemeManager> m_theme;
    std::unique_ptr<shell::DesktopIntegration> m_desktop;
    std::unique_ptr<shell::ConnectivityNotifier> m_connectivity;
    std::unique_ptr<shell::SignatureVerifier> m_verifier;
    std::unique_ptr<shell::InstallerLauncher> m_installer;
    std::unique_ptr<services::UpdateService> m_updates;
    std::unique_ptr<ui::shell::RouterHolder> m_routes;
    QPointer<ui::shell::RootFrame> m_root;
    bool m_startUpFinished = false;
};

/// The options of a normal run: the build's backend with the stored sign-in.
ModuleRuntime::Options defaultModuleOptions();
/// The body of quenli_module_main, kept out of the shared library so tests can call it.
int runModule(platform::HostContext *host);
/// The same with options, for tests.
int runModule(platform::HostContext *host, ModuleRuntime::Options options);

} // namespace quenli::module
