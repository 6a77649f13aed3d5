#pragma once

#include "host_window.h"
#include "windows/balloon_toasts.h"
#include "windows/registry_launch_at_login.h"
#include "windows/registry_system_theme.h"

#include "platform/linux/desktop_services.h"
#include "platform/linux/lifecycle.h"
#include "platform/linux/process_control.h"
#include "platform/linux/process_runner.h"
#include "platform/linux/screens.h"
#include "platform/linux/tray_icon.h"
#include "platform/qt/network_connectivity.h"

namespace quenli::host::windows {

/// The plug-ins the Windows host offers the module, alive as long as the
/// window: Qt's own where they behave the same on Windows, the registry for
/// start at log-in and the app mode, tray balloons for toasts.
class WindowsPlugins {
public:
    WindowsPlugins(HostWindow &window, const QStringList &launchArgs);

    /// Fills `services` in the host's fixed registration order.
    void registerInto(platform::PlatformServices &services);

    RegistrySystemTheme &systemTheme() { return m_systemTheme; }

private:
    HostWindow &m_window;
    platform::qt::NetworkConnectivity m_connectivity;
    platform::linuxos::QtFileDialogs m_files;
    platform::linuxos::GrantedPermissions m_permissions;
    platform::linuxos::Screens m_screens;
    platform::linuxos::TrayIcon m_tray;
    platform::linuxos::UrlOpener m_urls;
    BalloonToasts m_toasts;
    RegistryLaunchAtLogin m_launchAtLogin;
    platform::linuxos::QtProcessRunner m_processes;
    RegistrySystemTheme m_systemTheme;
    platform::linuxos::ApplicationLifecycle m_lifecycle;
    platform::linuxos::QtProcessControl m_process;
};

} // namespace quenli::host::windows
