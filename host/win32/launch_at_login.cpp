/*
 * Manages the application's start-up entry in the registry, which consists of two values under the
 * same name: the executable's path in the run key and a binary approval value in another key.
 * Enabling writes both, disabling deletes both, and the state counts as enabled only if the path
 * matches and the approval does not block it. Registry errors other than a missing value or key
 * are thrown as std::system_error.
 */
#include "win32/launch_at_login.h"

#include <system_error>

namespace quenli::win32 {

namespace {

void check(LSTATUS status, const char *what)
{
    if (status != ERROR_SUCCESS)
        throw std::system_error(static_cast<int>(status), std::system_category(), what);
}

void writeValue(
    HKEY root, const std::wstring &subkey, const std::wstring &name, DWORD type, const void *data, DWORD size)
{
    HKEY key = nullptr;
    check(RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        "cannot open the start-up key");
    // The status is kept until the key is closed, so a failed write does not leak the handle when
    // check() throws.
    const LSTATUS status = RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(key);
    check(status, "cannot write the start-up value");
}

void deleteValue(HKEY root, const std::wstring &subkey, const std::wstring &name)
{
    const LSTATUS status = RegDeleteKeyValueW(root, subkey.c_str(), name.c_str());
    // A value or key that is already gone counts as deleted, so disabling twice succeeds.
    if (status != ERROR_FILE_NOT_FOUND && status != ERROR_PATH_NOT_FOUND)
        check(status, "cannot delete the start-up value");
}

} // namespace

std::optional<RegistryValue> ReadRegistryValue(HKEY root, const std::wstring &subkey, const std::wstring &name)
{
    RegistryValue value;
    DWORD size = 0;
    // The first call only asks for type and size, the second fetches the data. RRF_NOEXPAND leaves
    // environment variables in the text unexpanded.
    LSTATUS status
        = RegGetValueW(root, subkey.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND)
        return std::nullopt;
    check(status, "cannot read the start-up value");
    value.data.resize(size);
    status = RegGetValueW(root, subkey.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type,
        size ? value.data.data() : nullptr, &size);
    check(status, "cannot read the start-up value");
    // The second call reports the bytes really written, which can be fewer than the size first
    // announced.
    value.data.resize(size);
    return value;
}

// An absent, empty or non-binary value does not block the start. Otherwise the lowest bit of the
// first byte decides: 2 allows it, 3 blocks it.
bool ApprovedValueAllowsStart(const std::optional<RegistryValue> &approved)
{
    if (!approved || approved->type != REG_BINARY || approved->data.empty())
        return true;
    return (approved->data.front() & 1) == 0;
}

std::vector<std::uint8_t> EnabledApprovedBytes()
{
    // Twelve bytes with 2 in front: the low bit is clear, so ApprovedValueAllowsStart() accepts
    // what Enable() writes.
    std::vector<std::uint8_t> bytes(12, 0);
    bytes[0] = 2;
    return bytes;
}

LaunchAtLoginRegistry::LaunchAtLoginRegistry(std::wstring appName, std::wstring executablePath, LaunchAtLoginKeys keys)
    : appName_(std::move(appName))
    , executablePath_(std::move(executablePath))
    , keys_(std::move(keys))
{
}

bool LaunchAtLoginRegistry::Enable() const
{
    // The size is in bytes and includes the terminator: a path of 10 characters gives (10 + 1) * 2
    // = 22.
    const auto pathBytes = static_cast<DWORD>((executablePath_.size() + 1) * sizeof(wchar_t));
    writeValue(keys_.root, keys_.run, appName_, REG_SZ, executablePath_.c_str(), pathBytes);
    const std::vector<std::uint8_t> approved = EnabledApprovedBytes();
    // Overwrites an earlier approval value too, so a start that was blocked there is allowed
    // again.
    writeValue(keys_.root, keys_.approved, appName_, REG_BINARY, approved.data(), static_cast<DWORD>(approved.size()));
    return true;
}

bool LaunchAtLoginRegistry::Disable() const
{
    deleteValue(keys_.root, keys_.run, appName_);
    deleteValue(keys_.root, keys_.approved, appName_);
    return true;
}

bool LaunchAtLoginRegistry::IsEnabled() const
{
    const std::optional<RegistryValue> run = ReadRegistryValue(keys_.root, keys_.run, appName_);
    if (!run || run->type != REG_SZ)
        return false;
    std::wstring path(reinterpret_cast<const wchar_t *>(run->data.data()), run->data.size() / sizeof(wchar_t));
    // The stored data normally ends in a terminator, which would make the comparison with
    // executablePath_ fail.
    while (!path.empty() && path.back() == L'\0')
        path.pop_back();
    // An entry for a copy of the program at another path counts as not enabled.
    if (path != executablePath_)
        return false;
    return ApprovedValueAllowsStart(ReadRegistryValue(keys_.root, keys_.approved, appName_));
}

} // namespace quenli::win32
