#include "windows/registry_system_theme.h"

#include "win32/system_theme.h"

namespace quenli::host::windows {

namespace {

bool readDark()
{
    // Without the value Windows shows its default, light, mode.
    return win32::DarkTitleBarRequest().value_or(false);
}

} // namespace

RegistrySystemTheme::RegistrySystemTheme()
    : m_dark(readDark())
{
}

void RegistrySystemTheme::refresh()
{
    const bool dark = readDark();
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_listeners.notify(dark);
}

} // namespace quenli::host::windows
