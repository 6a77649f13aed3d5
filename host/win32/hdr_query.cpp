#include "win32/hdr_query.h"

#include "win32/child_process.h"

#include <regex>

namespace quenli::win32 {

bool HdrEnabledInQueryOutput(std::string_view output)
{
    // The word boundary keeps 0x10 and 0x11 from reading as 1.
    static const std::regex pattern(R"(EnableHDRForDisplay_\S+\s+REG_DWORD\s+0x0*1\b)");
    return std::regex_search(output.begin(), output.end(), pattern);
}

bool QueryHdrDisplay(const std::wstring &key)
{
    const ChildProcessResult result = RunChildProcess(L"reg", { L"query", key });
    return result.started && HdrEnabledInQueryOutput(result.standardOutput);
}

} // namespace quenli::win32
