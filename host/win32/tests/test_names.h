#pragma once

#include "win32/host_names.h"

#include <windows.h>

#include <string>

namespace quenli::win32::testing {

/// A suffix no other test run in the same Wine prefix uses.
inline std::wstring UniqueSuffix()
{
    return std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount64());
}

/// The production names with `suffix` appended, so concurrent runs never
/// share a mutex, a show message or a findable window class.
inline HostNames TestHostNames(const std::wstring &suffix)
{
    HostNames names = DefaultHostNames();
    names.mutex += L"_" + suffix;
    names.showMessage += L"_" + suffix;
    names.windowClass += L"_" + suffix;
    return names;
}

/// A registry subkey of HKEY_CURRENT_USER private to this run.
inline std::wstring TestRegistryKey(const std::wstring &leaf)
{
    return L"Software\\QuenliTests\\" + UniqueSuffix() + L"\\" + leaf;
}

} // namespace quenli::win32::testing
