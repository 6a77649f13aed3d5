#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenli::win32 {

/// Where start at log-in is recorded: the Run value Windows starts, and the
/// StartupApproved value the system's own startup settings toggle.
struct LaunchAtLoginKeys {
    HKEY root = HKEY_CURRENT_USER;
    std::wstring run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    std::wstring approved = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
};

/// A raw registry value: its type and bytes.
struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
};

/// Whether the StartupApproved value lets the Run value start: absent, not
/// binary, empty, or with bit 0 of its first byte clear.
bool ApprovedValueAllowsStart(const std::optional<RegistryValue> &approved);

/// Start at log-in for one application name and executable path. Registry
/// failures throw std::system_error with the Win32 error code.
class LaunchAtLoginRegistry {
public:
    LaunchAtLoginRegistry(std::wstring appName, std::wstring executablePath, LaunchAtLoginKeys keys = {});

    /// Writes the path (unquoted, without arguments) and the approved bytes.
    bool Enable() const;
    /// Deletes each of the two values that exists.
    bool Disable() const;
    /// The Run value names this executable and the system's settings allow it.
    bool IsEnabled() const;

private:
    std::wstring appName_;
    std::wstring executablePath_;
    LaunchAtLoginKeys keys_;
};

/// The approved value written on enable: 12 bytes, the first 2.
std::vector<std::uint8_t> EnabledApprovedBytes();

std::optional<RegistryValue> ReadRegistryValue(HKEY root, const std::wstring &subkey, const std::wstring &name);

} // namespace quenli::win32
