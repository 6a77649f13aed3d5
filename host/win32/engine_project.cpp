/*
 * Builds the engine's file paths by appending fixed names to the data folder; the entry point,
 * arguments and options keep their defaults.
 */
#include "win32/engine_project.h"

namespace quenli::win32 {

EngineProject MakeEngineProject(std::wstring_view dataFolder)
{
    const std::wstring data(dataFolder);
    EngineProject project;
    project.assetFolder = data + L"\\" + kAssetFolderName;
    project.icuDataFile = data + L"\\icudtl.dat";
    project.applicationModule = data + L"\\app.so";
    return project;
}

} // namespace quenli::win32
