#include "host_plugins.h"

namespace quenli::host {

HostPlugins::HostPlugins(HostWindow &window, const QStringList &launchArgs)
    : m_window(window)
    , m_files(&window)
    , m_launchAtLogin(platform::linuxos::XdgAutostart::defaultDir())
{
    m_toasts.setLaunchArguments(launchArgs);
}

void HostPlugins::registerInto(platform::PlatformServices &services)
{
    // The native order: deep links (none on Linux), connectivity, emoji picker
    // (a widget here), file saver and selector, cloud messaging and the media
    // plug-ins (none here), permissions, screens, tray, URL launcher, window.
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

} // namespace quenli::host
