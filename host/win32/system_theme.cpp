#include "win32/system_theme.h"

#include <dwmapi.h>

namespace quenli::win32 {

namespace {
// Older SDK headers lack the name; the attribute is the same on every Windows 10+.
constexpr DWORD kUseImmersiveDarkMode = 20;
} // namespace

std::optional<bool> DarkTitleBarRequest(const ThemeSetting &setting)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(setting.root, setting.subkey, setting.value, RRF_RT_REG_DWORD, nullptr, &value, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return value == 0;
}

std::optional<bool> ApplySystemTheme(HWND window, const ThemeSetting &setting)
{
    const std::optional<bool> dark = DarkTitleBarRequest(setting);
    if (!dark)
        return std::nullopt;
    const BOOL enable = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &enable, sizeof(enable));
    return dark;
}

} // namespace quenli::win32
