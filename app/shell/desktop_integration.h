#pragma once

#include "shell/platform_utils.h"

#include "platform/host_contract.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

namespace quenli::core {
class ErrorZone;
class Preferences;
} // namespace quenli::core

namespace quenli::shell {

/// Makes the module behave as a desktop application inside the host's window:
/// window options, closing to the tray or quitting, the tray icon and menu,
/// launch at log-in.
class DesktopIntegration final : public QObject, public platform::WindowListener, public platform::TrayListener {
public:
    static constexpr auto kCloseActionKey = "quenli-close-action";
    static constexpr QSize kWindowSize { 1200, 800 };
    static constexpr QSize kMinimumSize { 800, 600 };

    DesktopIntegration(platform::PlatformServices &platform, core::Preferences &preferences,
        bool registryPlatform = kRegistryPlatform);
    ~DesktopIntegration() override;

    /// Once at start-up. Catches nothing: a failing platform request ends the start-up.
    [[nodiscard]] QCoro::Task<> initDesktop();

    /// Set by the tray's quit entry, never cleared: closing then ends the application.
    bool quitRequested() const { return m_quitRequested; }

    /// What must reach the backend before the application ends (the presence
    /// going offline): quitting then hides the window, awaits `farewell` for
    /// at most `grace` and only then destroys the window, which ends the
    /// event loop. Its failures go to `zone`.
    void setFarewell(core::ErrorZone &zone, std::chrono::milliseconds grace, std::function<QCoro::Task<>()> farewell);

    /// Hides the window to the tray; where the desktop has no tray the window
    /// is minimised instead, so it stays reachable.
    void hideToTray();
    /// The title bar's close: hides to the tray; on a desktop without a tray,
    /// where the tray's quit entry is out of reach, it follows the close
    /// action as the system's close does (minimise, or quit).
    void closeFromTitleBar();

    bool enableLaunchAtStartup();
    bool disableLaunchAtStartup();
    bool isLaunchAtStartupEnabled() const;

    /// Top-left of a window of `size` centred in the work area of the screen
    /// under `cursor`, or of `primary` when no screen holds it.
    static QPoint centredPosition(
        const QList<platform::ScreenInfo> &screens, const platform::ScreenInfo &primary, QPoint cursor, QSize size);
    /// The "reg" arguments that leave other sounds alone during calls.
    static QStringList duckingArguments();
    /// The tray icon beside the executable.
    static QString trayIconPath(const QString &applicationDir);

    const QList<platform::TrayMenuItem> &trayMenu() const { return m_menu; }

    // Window and tray events.
    void onClose() override;
    void onTrayIconMouseDown() override;
    void onTrayIconRightMouseDown() override;
    void onTrayMenuItemClick(int id) override;

private:
    void showAndFocus();
    QList<platform::TrayMenuItem> buildMenu();
    void quit();
    [[nodiscard]] QCoro::Task<> sayFarewell();
    void endFarewell();

    platform::PlatformServices &m_platform;
    core::Preferences &m_preferences;
    bool m_registryPlatform;
    bool m_quitRequested = false;
    bool m_trayListening = false;
    bool m_windowListening = false;
    int m_nextMenuId = 1;
    QList<platform::TrayMenuItem> m_menu;
    core::ErrorZone *m_farewellZone = nullptr;
    std::chrono::milliseconds m_farewellGrace { 0 };
    std::function<QCoro::Task<>()> m_farewell;
    enum class Farewell { NotStarted, Running, Ended };
    Farewell m_farewellState = Farewell::NotStarted;
};

} // namespace quenli::shell
