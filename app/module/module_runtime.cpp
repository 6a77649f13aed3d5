/*
 * Starts the module for a host and keeps it alive until the host shuts it down. runModule checks
 * the host, ties the runtime to the shutdown callback and calls start, which installs error
 * handling and detaches startUp. That coroutine sets up the backend and the desktop integration,
 * then showRoot builds the theme, the routes and the root frame. The runtime can be destroyed
 * while startUp is suspended, so a guard is checked after each await that returns, before members
 * are used again.
 */
#include "module/module_runtime.h"

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/errors.h"
#include "core/logging.h"
#include "module/backend_session.h"
#include "services/update_service.h"
#include "shell/connectivity_notifier.h"
#include "shell/desktop_integration.h"
#include "shell/installer_launcher.h"
#include "shell/unhandled_error_handler.h"
#include "state/verbs.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/signup_screen.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/kit/enter_presses_buttons.h"
#include "ui/kit/focus_ring.h"
#include "ui/shell/desktop_title_bar.h"
#include "ui/shell/loading_page.h"
#include "ui/shell/placeholder_page.h"
#include "ui/shell/router_holder.h"

#include <QLocale>
#include <QLoggingCategory>

namespace quenli::module {

// The services pointer is dereferenced here, so it must have been checked before, as runModule
// does. The context is built from m_options and not from the parameter, which has been moved from
// by then.
ModuleRuntime::ModuleRuntime(platform::HostContext &host, Options options)
    : m_host(host)
    , m_options(std::move(options))
    , m_context(*host.services, m_options.context)
{
}

ModuleRuntime::~ModuleRuntime()
{
    // The callback captures this, so it is cleared before any member goes; a late error must not
    // enter a runtime that is being torn down.
    m_host.unhandled = nullptr;
    // Widgets first: they hold the theme, the routes and the window listeners.
    delete m_root.data();
}

void ModuleRuntime::start()
{
    if (m_options.stdoutLogging)
        core::installStdoutLogHandler();
    // The media engine's step-by-step notes stay out of the log; its warnings
    // (a failed join, a lost transport, a share that did not start) stay in.
    QLoggingCategory::setFilterRules(QStringLiteral("quenli.media.debug=false"));
    // The only locale the application supports.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The session is asked for when an error arrives, not now: it is still null here and appears
    // with the backend.
    m_context.errorZone().setHandler(
        shell::UnhandledErrorHandler(m_context.errorZone(), [this] { return m_context.session(); }));
    m_host.unhandled = [this](std::exception_ptr error) { m_context.errorZone().report(error); };
    // Comes last because a QCoro task starts at once: startUp runs to its first suspension inside
    // this call and needs the handler in place.
    core::detach(m_context.errorZone(), startUp());
}

QCoro::Task<> ModuleRuntime::startUp()
{
    // Becomes null when the runtime is destroyed during an await; the coroutine then returns
    // without touching a member.
    QPointer<ModuleRuntime> guard(this);
    auto &platform = m_context.platform();
    try {
        if (m_options.backendSetUp) {
            co_await m_options.backendSetUp(m_context);
            if (!guard)
                co_return;
        }
        m_desktop = std::make_unique<shell::DesktopIntegration>(
            platform, m_context.preferences(), m_options.registryPlatform);
        // Looked up only after the backend step, which is what creates it. A run without a backend
        // has no farewell to send.
        if (BackendSession *backend = m_context.backend()) {
            // Once the event loop has ended no write can reach the backend.
            m_desktop->setFarewell(m_context.errorZone(), m_context.timings().quitGrace,
                [backend] { return backend->presence().presenceServiceProvider.get().pause(); });
        }
        co_await m_desktop->initDesktop();
        if (!guard)
            co_return;
    } catch (...) {
        // A process that never shows its window would hold the single-instance
        // lock and swallow every later start: log, then end with an error.
        m_context.errorZone().report(std::current_exception());
        // Set on failure as well as on success: it says that start-up has ended, not that it
        // worked.
        m_startUpFinished = true;
        // On a host without process control the error is only reported and no window content
        // appears.
        if (platform.process)
            platform.process->exit(1);
        co_return;
    }
    // Stands outside the try, so an exception from here on does not take the exit path above.
    const bool hdr = co_await shell::PlatformUtils::detectHdr(platform.processes, m_options.registryPlatform);
    if (!guard)
        co_return;
    // Stored before showRoot, so the value is known when the first page is built.
    m_platformUtils.setHdrDisplay(hdr);
    showRoot();
    m_startUpFinished = true;
}

// Builds the page factories in three steps: the fixed pages, then login and sign-up depending on
// the backend, then the screens given in the options. The factories read m_theme, m_connectivity
// and m_updates when a page is built, so those must exist before the table is used; showRoot
// creates them first.
ui::shell::RouteTable ModuleRuntime::routeTable()
{
    using ui::shell::PlaceholderPage;
    using ui::shell::Router;
    // The initialisers are positional: loading, login, sign-up, dashboard. The two empty ones are
    // filled in below.
    ui::shell::RouteTable table {
        [this](Router &, QWidget *parent) -> QWidget * { return new ui::shell::LoadingPage(*m_theme, parent); },
        {},
        {},
        [this](Router &, QWidget *parent) -> QWidget * {
            BackendSession *backend = m_context.backend();
            if (!backend)
                return new PlaceholderPage(QStringLiteral("page.dashboard"), QStringLiteral("Quenli"),
                    QStringLiteral("The main screen needs a backend."), parent);
            auto &platform = m_context.platform();
            // The window is dereferenced without a check, as runModule refuses a host that has
            // none. The updates pointer is null when showRoot could not create the update service.
            flows::DashboardDeps deps { .backend = *backend,
                .window = *platform.window,
                .connectivity = *m_connectivity,
                .preferences = m_context.preferences(),
                .zone = m_context.errorZone(),
                .clock = m_context.clock(),
                .timings = m_context.timings(),
                .updates = m_updates.get(),
                .updatePrompt = nullptr,
                .lifecycle = platform.lifecycle,
                .files = platform.files,
                .launchAtLogin = platform.launchAtLogin };
            return new ui::dashboard::DashboardScreen(std::move(deps), *m_theme, parent);
        },
    };
    if (BackendSession *backend = m_context.backend()) {
        // The router may be replaced while a page is still shown: never call a gone one.
        const auto navigator = [](Router &router) {
            return [r = QPointer<Router>(&router)](const QString &path) {
                if (r)
                    r->go(path);
            };
        };
        table.login = [this, backend, navigator](Router &router, QWidget *parent) -> QWidget * {
            return new ui::auth::LoginScreen(
                backend->auth().authServiceProvider.get(), m_context.errorZone(), *m_theme, navigator(router), parent);
        };
        table.signup = [this, backend, navigator](Router &router, QWidget *parent) -> QWidget * {
            return new ui::auth::SignupScreen(
                backend->auth().authServiceProvider.get(), m_context.errorZone(), *m_theme, navigator(router), parent);
        };
    } else {
        // Without a backend nobody can sign in; the routes still have their pages.
        table.login = [](Router &, QWidget *parent) -> QWidget * {
            return new PlaceholderPage(QStringLiteral("page.login"), QStringLiteral("Sign in"),
                QStringLiteral("No backend is set up for this run."), parent);
        };
        table.signup = [](Router &, QWidget *parent) -> QWidget * {
            return new PlaceholderPage(QStringLiteral("page.signup"), QStringLiteral("Create an account"),
                QStringLiteral("No backend is set up for this run."), parent);
        };
    }
    // Applied last so that a given screen replaces the default, with or without a backend; one
    // that is not set leaves the default in place.
    const auto &screens = m_options.screens;
    if (screens.loading)
        table.loading = screens.loading;
    if (screens.login)
        table.login = screens.login;
    if (screens.signup)
        table.signup = screens.signup;
    if (screens.dashboard)
        table.dashboard = screens.dashboard;
    return table;
}

// The order follows the references passed along: theme mode before theme, theme before everything
// that paints, and the routes before the root frame. The window gets its content last, when the
// frame is complete.
void ModuleRuntime::showRoot()
{
    auto &platform = m_context.platform();
    m_themeMode = std::make_unique<config::ThemeModeNotifier>(m_context.preferences());
    m_theme = std::make_unique<config::ThemeManager>(
        *m_themeMode, platform.systemTheme, m_context.timings().themeAnimation);
    // Owned by the theme it paints with.
    new ui::kit::FocusRing(*m_theme, m_theme.get());
    // Has the theme as its parent too, so it is deleted along with it.
    new ui::kit::EnterPressesButtons(m_theme.get());
    m_connectivity = std::make_unique<shell::ConnectivityNotifier>(platform.connectivity);
    if (BackendSession *backend = m_context.backend())
        m_connectivity->followBackend(backend->client().reachability());
    // Installing an update needs both services. If either is missing, m_updates stays null and the
    // dashboard is given a null pointer.
    if (platform.processes && platform.process) {
        m_verifier = std::make_unique<shell::OsslsigncodeVerifier>(
            *platform.processes, shell::OsslsigncodeVerifier::Options {});
        m_installer = std::make_unique<shell::InstallerLauncher>(*platform.processes, *platform.process, *m_verifier);
        services::UpdateService::Options updateOptions;
        updateOptions.tempDir = platform.process->tempDir();
        updateOptions.timings = m_context.timings();
        m_updates = std::make_unique<services::UpdateService>(
            m_context.preferences(), m_context.errorZone(), *m_installer, updateOptions);
    }
    followAuthentication();
    // The callback uses m_desktop, which startUp creates before it calls showRoot.
    auto *titleBar
        = new ui::shell::DesktopTitleBar(*platform.window, *m_theme, [this] { m_desktop->closeFromTitleBar(); });
    m_root = new ui::shell::RootFrame(*m_routes, routeTable(), *m_theme, titleBar);
    platform.window->setContent(m_root);
}

// Chooses where the router learns the sign-in state: a reader from the options comes first, a
// fixed answer serves a run without a backend, and otherwise the auth providers are read and
// watched.
void ModuleRuntime::followAuthentication()
{
    BackendSession *backend = m_context.backend();
    if (m_options.routeState || !backend) {
        auto read = m_options.routeState;
        // Neither loading nor signed in, in the field order used for the providers below.
        if (!read)
            read = [] { return ui::shell::AuthRouteState { false, false }; };
        m_routes = std::make_unique<ui::shell::RouterHolder>(std::move(read));
        // No watch is set on this path, so nothing here tells the holder when the state behind the
        // reader changes.
        return;
    }
    auto &auth = backend->auth();
    // Fetches both values whenever the holder asks. The watches below only announce a change and
    // ignore the value they receive.
    m_routes = std::make_unique<ui::shell::RouterHolder>([&auth] {
        return ui::shell::AuthRouteState { auth.authLoadingProvider.read(), auth.isAuthenticatedProvider.read() };
    });
    // Both publish only on a real change, so a token refresh keeps the pages.
    state::watch(
        m_routes.get(), auth.authLoadingProvider, [routes = m_routes.get()](bool) { routes->sourcesChanged(); });
    state::watch(
        m_routes.get(), auth.isAuthenticatedProvider, [routes = m_routes.get()](bool) { routes->sourcesChanged(); });
}

ModuleRuntime::Options defaultModuleOptions()
{
    ModuleRuntime::Options options;
    // Options that leave this callback empty skip the backend step, and the default login, sign-up
    // and dashboard pages are then placeholders.
    options.backendSetUp = [](AppContext &context) { return setUpBackend(context); };
    return options;
}

int runModule(platform::HostContext *host, ModuleRuntime::Options options)
{
    // The order matters: the ABI number is compared before any later field is used, because a host
    // built for another ABI may lay the structure out differently. A refused host is left
    // unchanged.
    if (!host || host->abi != platform::kAbi || !host->services || !host->services->window)
        return 1;
    auto runtime = std::make_shared<ModuleRuntime>(*host, std::move(options));
    // The callback holds the lasting reference, so calling it destroys the runtime, and a second
    // call finds nothing left to release. It is set before start so that the host can end the
    // runtime however far start-up has got.
    host->shutdown = [runtime]() mutable { runtime.reset(); };
    runtime->start();
    // Means that start-up has begun, not that it succeeded; a later failure ends the process
    // through its exit code.
    return 0;
}

int runModule(platform::HostContext *host)
{
    return runModule(host, defaultModuleOptions());
}

} // namespace quenli::module
