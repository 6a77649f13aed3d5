#include "windows/windows_plugins.h"

namespace quenli::host::windows {

WindowsPlugins::WindowsPlugins(HostWindow &window, const QStringList &launchArgs)
    : m_window(window)
    , m_files(&window)
    , m_toasts(m_tray)
{
    m_toasts.setLaunchArguments(launchArgs);
}

void WindowsPlugins::registerInto(platform::PlatformServices &services)
{
    // The native order: deep links (none yet), connectivity, emoji picker (a
    // widget), file saver and selector, cloud messaging and the media
    // plug-ins (none), permissions, screens, tray, URL launcher, window.
    services.connectivity = &m_connectivity;
    services.files = &m_files;
    services.permissions = &m_permissions;
    services.screens = &m_screens;
    services.tray = &m_tray;
    services.urls = &m_urls;
    services.window = &m_window;
    // What the module needs beside them.
    services.toasts = &m_toasts;
    services.launchAtLogin = &m_launchAtLogin;
    services.processes = &m_processes;
    services.systemTheme = &m_systemTheme;
    services.lifecycle = &m_lifecycle;
    services.process = &m_process;
}

} // namespace quenli::host::windows
