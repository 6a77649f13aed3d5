#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenli::win32 {

/// The asset folder inside "data"; the module finds its tray icon there too.
inline constexpr wchar_t kAssetFolderName[] = L"quenli_assets";

/// Where the engine finds the application module and its data. Paths are
/// relative; the engine resolves them against the executable's folder.
struct EngineProject {
    std::wstring assetFolder;
    std::wstring icuDataFile;
    std::wstring applicationModule;
    std::string entryPoint;
    std::vector<std::string> entryArguments;
    std::array<std::int32_t, 2> engineOptions {};

    bool operator==(const EngineProject &) const = default;
};

EngineProject MakeEngineProject(std::wstring_view dataFolder);

} // namespace quenli::win32
