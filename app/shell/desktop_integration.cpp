/*
 * Sets up the host's window and tray at start-up, then turns close requests and tray clicks into
 * showing, hiding, minimising or quitting. initDesktop() registers this object as a listener,
 * after which onClose() and the tray handlers drive the rest. With a farewell set, quit() hides
 * the window and runs the farewell against a timer; whichever finishes first makes endFarewell()
 * destroy the window. setFarewell() must therefore be called before the quit it is meant for.
 */
#include "shell/desktop_integration.h"

#include "shell/process_task.h"

#include "core/error_zone.h"
#include "core/logging.h"
#include "core/preferences.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

namespace quenli::shell {

DesktopIntegration::DesktopIntegration(
    platform::PlatformServices &platform, core::Preferences &preferences, bool registryPlatform)
    : m_platform(platform)
    , m_preferences(preferences)
    , m_registryPlatform(registryPlatform)
{
}

DesktopIntegration::~DesktopIntegration()
{
    // The flags record which registrations initDesktop() reached, so only those are undone. The
    // platform objects must still be alive here.
    if (m_windowListening)
        m_platform.window->removeListener(this);
    if (m_trayListening)
        m_platform.tray->removeListener(this);
}

QCoro::Task<> DesktopIntegration::initDesktop()
{
    platform::WindowManager &window = *m_platform.window;
    window.setTitleBarHidden(true);
    // Full-screen, maximised and minimised states are left first, so that the size and position
    // below apply to a normal window.
    if (window.isFullScreen())
        window.setFullScreen(false);
    if (window.isMaximized())
        window.unmaximize();
    if (window.isMinimized())
        window.restore();
    window.setSize(kWindowSize);
    if (m_platform.screens) {
        const auto *screens = m_platform.screens;
        // Comes after setSize(), because the centring uses the window's resulting size.
        window.setPosition(
            centredPosition(screens->screens(), screens->primary(), screens->cursorPosition(), window.size()));
    }
    window.setMinimumSize(kMinimumSize);
    window.setSkipTaskbar(false);
    window.setTitle(platform::kAppWindowTitle);
    showAndFocus();

    // From here on a close request does not close the window by itself; onClose() decides what
    // happens.
    window.setPreventClose(true);

    if (platform::TrayService *tray = m_platform.tray) {
        const QString icon = trayIconPath(m_platform.process ? m_platform.process->applicationDir() : QString());
        // The tray is set up even when unavailable, because hideToTray() and closeFromTitleBar()
        // ask about it again on each call.
        if (!tray->isAvailable())
            qCInfo(core::lcShell) << "No system tray: closing minimises the window instead of hiding it";
        tray->setIcon(icon);
        m_menu = buildMenu();
        tray->setMenu(m_menu);
        tray->addListener(this);
        m_trayListening = true;
    }

    if (m_platform.launchAtLogin && m_platform.process)
        m_platform.launchAtLogin->setup(QString(platform::kAppWindowTitle), m_platform.process->executablePath(), {});

    if (m_registryPlatform && m_platform.processes) {
        QPointer<DesktopIntegration> guard(this);
        // The result is not examined, so a non-zero exit code from "reg" does not stop the
        // start-up.
        co_await runProcess(*m_platform.processes, QStringLiteral("reg"), duckingArguments());
        if (!guard)
            co_return;
    }

    window.addListener(this);
    m_windowListening = true;
}

void DesktopIntegration::hideToTray()
{
    if (m_platform.tray && m_platform.tray->isAvailable())
        m_platform.window->hide();
    else
        m_platform.window->minimize();
}

void DesktopIntegration::closeFromTitleBar()
{
    if (m_platform.tray && m_platform.tray->isAvailable())
        m_platform.window->hide();
    else
        onClose();
}

bool DesktopIntegration::enableLaunchAtStartup()
{
    return m_platform.launchAtLogin && m_platform.launchAtLogin->enable();
}

bool DesktopIntegration::disableLaunchAtStartup()
{
    return m_platform.launchAtLogin && m_platform.launchAtLogin->disable();
}

bool DesktopIntegration::isLaunchAtStartupEnabled() const
{
    return m_platform.launchAtLogin && m_platform.launchAtLogin->isEnabled();
}

QPoint DesktopIntegration::centredPosition(
    const QList<platform::ScreenInfo> &screens, const platform::ScreenInfo &primary, QPoint cursor, QSize size)
{
    QRect area = primary.availableGeometry;
    for (const auto &screen : screens) {
        // The full geometry picks the screen, so a cursor over a taskbar still counts; the window
        // is then placed in that screen's available area.
        if (screen.geometry.contains(cursor)) {
            area = screen.availableGeometry;
            break;
        }
    }
    // On a work area of 1920 by 1040 at (0, 0), a 1200 by 800 window lands at (360, 120). If the
    // area starts at x = 1920, the left edge is 2280. A window wider than the area gets a left
    // edge outside it.
    return { area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2 };
}

QStringList DesktopIntegration::duckingArguments()
{
    // "/f" overwrites an existing value without asking, as nobody could answer a question from the
    // tool here.
    return { QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Microsoft\\Multimedia\\Audio"),
        QStringLiteral("/v"), QStringLiteral("UserDuckingPreference"), QStringLiteral("/t"),
        QStringLiteral("REG_DWORD"), QStringLiteral("/d"), QStringLiteral("3"), QStringLiteral("/f") };
}

QString DesktopIntegration::trayIconPath(const QString &applicationDir)
{
    return QDir(applicationDir).filePath(QStringLiteral("data/%1/assets/icon.ico").arg(platform::kAssetDir));
}

QList<platform::TrayMenuItem> DesktopIntegration::buildMenu()
{
    QList<platform::TrayMenuItem> items;
    // Ids go on counting across calls: the first menu gets 1 to 3, a second one would start at 4.
    // The middle entry has an empty key, so a click on it does nothing.
    items.append({ m_nextMenuId++, QStringLiteral("open"), QStringLiteral("Open Quenli"), false, true });
    items.append({ m_nextMenuId++, QString(), QString(), true, false });
    items.append({ m_nextMenuId++, QStringLiteral("quit"), QStringLiteral("Quit Quenli"), false, true });
    return items;
}

void DesktopIntegration::showAndFocus()
{
    m_platform.window->show();
    m_platform.window->focus();
}

void DesktopIntegration::setFarewell(
    core::ErrorZone &zone, std::chrono::milliseconds grace, std::function<QCoro::Task<>()> farewell)
{
    // Zone and function are set together; quit() relies on this when it dereferences the zone
    // after testing only the function.
    m_farewellZone = &zone;
    m_farewellGrace = grace;
    m_farewell = std::move(farewell);
}

void DesktopIntegration::quit()
{
    if (m_farewellState == Farewell::Running)
        return; // a close request while it runs (the window going away) waits for it too
    if (!m_farewell || m_farewellState == Farewell::Ended) {
        m_platform.window->destroy();
        return;
    }
    // Set before hiding, so that a close request caused by the hiding finds the farewell running
    // and returns.
    m_farewellState = Farewell::Running;
    m_platform.window->hide();
    // Armed before the farewell starts, so the grace period covers all of it. If the farewell
    // ended earlier, the late timer finds the state changed and does nothing.
    QTimer::singleShot(m_farewellGrace, this, [this] {
        if (m_farewellState == Farewell::Running)
            qCInfo(core::lcShell) << "Quitting before the farewell finished";
        endFarewell();
    });
    core::detach(*m_farewellZone, sayFarewell());
}

QCoro::Task<> DesktopIntegration::sayFarewell()
{
    struct Done {
        // Ending the farewell can destroy the window and so bring this object down; the pointer is
        // then null.
        QPointer<DesktopIntegration> desktop;
        // Also when the farewell throws: its failure still reaches the zone.
        ~Done()
        {
            if (desktop)
                desktop->endFarewell();
        }
    } done { this };
    co_await m_farewell();
}

void DesktopIntegration::endFarewell()
{
    // Both the timer and the farewell's end arrive here; the first one through changes the state,
    // so the second cannot destroy the window again.
    if (m_farewellState != Farewell::Running)
        return;
    m_farewellState = Farewell::Ended;
    m_platform.window->destroy();
}

void DesktopIntegration::onClose()
{
    if (m_quitRequested) {
        quit();
        return;
    }
    // With nothing stored the window is minimised or hidden; a stored value other than "minimize"
    // quits.
    const QString action = m_preferences.getString(QLatin1String(kCloseActionKey)).value_or(QStringLiteral("minimize"));
    if (action == QLatin1String("minimize"))
        hideToTray();
    else
        quit();
}

void DesktopIntegration::onTrayIconMouseDown()
{
    showAndFocus();
}

void DesktopIntegration::onTrayIconRightMouseDown()
{
    m_platform.tray->popUpMenu();
}

void DesktopIntegration::onTrayMenuItemClick(int id)
{
    for (const auto &item : std::as_const(m_menu)) {
        if (item.id != id)
            continue;
        if (item.key == QLatin1String("open")) {
            showAndFocus();
        } else if (item.key == QLatin1String("quit")) {
            // Set before quit(), so that a close request raised while the window goes away leads
            // to quit() and not back to the tray.
            m_quitRequested = true;
            quit();
        }
        return;
    }
}

} // namespace quenli::shell
