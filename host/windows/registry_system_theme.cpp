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

int RegistrySystemTheme::addListener(std::function<void(bool)> listener)
{
    m_listeners.append({ ++m_nextToken, std::move(listener) });
    return m_nextToken;
}

void RegistrySystemTheme::removeListener(int token)
{
    m_listeners.removeIf([token](const auto &entry) { return entry.first == token; });
}

void RegistrySystemTheme::refresh()
{
    const bool dark = readDark();
    if (dark == m_dark)
        return;
    m_dark = dark;
    const auto listeners = m_listeners;
    for (const auto &entry : listeners)
        entry.second(dark);
}

} // namespace quenli::host::windows
