/*
 * Stores the per-user ducking preference through the reg tool, where /f overwrites an existing
 * value without asking, since a windowless child could not be answered.
 */
#include "win32/audio_ducking.h"

#include "win32/child_process.h"

namespace quenli::win32 {

std::vector<std::wstring> DuckingPreferenceArguments()
{
    return { L"add", L"HKCU\\Software\\Microsoft\\Multimedia\\Audio", L"/v", L"UserDuckingPreference", L"/t",
        L"REG_DWORD", L"/d", L"3", L"/f" };
}

void SetUserDuckingPreference()
{
    RunChildProcess(L"reg", DuckingPreferenceArguments());
}

} // namespace quenli::win32
