#pragma once

#include <string>
#include <string_view>

namespace quenli::win32 {

inline constexpr wchar_t kVideoSettingsKey[] = L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\VideoSettings";

/// Whether `reg query` output shows a display with HDR switched on: an
/// "EnableHDRForDisplay_<id>" DWORD of 1 (leading zeros allowed).
bool HdrEnabledInQueryOutput(std::string_view output);

/// Runs "reg query" on the video settings key; false when it cannot run,
/// the key is missing or no display has HDR on.
bool QueryHdrDisplay(const std::wstring &key = kVideoSettingsKey);

} // namespace quenli::win32
