#pragma once

#include "host_window.h"

#include "platform/linux/desktop_services.h"
#include "platform/linux/freedesktop_toasts.h"
#include "platform/linux/lifecycle.h"
#include "platform/linux/network_manager_connectivity.h"
#include "platform/linux/process_control.h"
#include "platform/linux/process_runner.h"
#include "platform/linux/screens.h"
#include "platform/linux/system_theme.h"
#include "platform/linux/tray_icon.h"
#include "platform/linux/xdg_autostart.h"

namespace quenli::host {

/// The Linux plug-ins the host offers the module, alive as long as the window.
class HostPlugins {
public:
    /// `launchArgs`: the process's arguments, for the plug-ins that read them.
    HostPlugins(HostWindow &window, const QStringList &launchArgs);

    /// Fills `services` in the host's fixed registration order.
    void registerInto(platform::PlatformServices &services);

private:
    HostWindow &m_window;
    platform::linuxos::NetworkManagerConnectivity m_connectivity;
    platform::linuxos::QtFileDialogs m_files;
    platform::linuxos::GrantedPermissions m_permissions;
    platform::linuxos::Screens m_screens;
    platform::linuxos::TrayIcon m_tray;
    platform::linuxos::UrlOpener m_urls;
    platform::linuxos::FreedesktopToasts m_toasts;
    platform::linuxos::XdgAutostart m_launchAtLogin;
    platform::linuxos::QtProcessRunner m_processes;
    platform::linuxos::SystemTheme m_systemTheme;
    platform::linuxos::ApplicationLifecycle m_lifecycle;
    platform::linuxos::QtProcessControl m_process;
};

} // namespace quenli::host
