#pragma once

#include <windows.h>

#include <optional>

namespace quenli::win32 {

/// Where Windows keeps the app mode ("AppsUseLightTheme", a DWORD).
struct ThemeSetting {
    HKEY root = HKEY_CURRENT_USER;
    const wchar_t *subkey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    const wchar_t *value = L"AppsUseLightTheme";
};

/// Whether the title bar should be dark: true for app mode 0, false for any
/// other DWORD, none when the value is missing or not a DWORD (the frame
/// then keeps the system's default).
std::optional<bool> DarkTitleBarRequest(const ThemeSetting &setting = {});

/// Makes the window's frame follow the app mode. Returns the request sent
/// to the window manager, if any.
std::optional<bool> ApplySystemTheme(HWND window, const ThemeSetting &setting = {});

} // namespace quenli::win32
