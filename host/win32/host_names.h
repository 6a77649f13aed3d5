#pragma once

#include <string>

namespace quenli::win32 {

/// The names one host instance is known by to other processes. Production
/// uses `DefaultHostNames()`; tests pass names of their own so that runs in
/// the same Wine prefix (one session namespace) never see each other.
struct HostNames {
    std::wstring mutex;
    std::wstring showMessage;
    std::wstring windowClass;
};

inline HostNames DefaultHostNames()
{
    return { L"QuenliApp_SingleInstance_7F3A2B1C", L"QuenliApp_Show_7F3A2B1C", L"QUENLI_HOST_WINDOW" };
}

/// The title the host opens its window with, and the one the application
/// module sets once it has started; only the latter is answered by a second start.
inline constexpr wchar_t kStartingTitle[] = L"quenli_app";
inline constexpr wchar_t kReadyTitle[] = L"Quenli";

} // namespace quenli::win32
