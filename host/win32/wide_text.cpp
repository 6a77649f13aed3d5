/*
 * Converts UTF-16 text to UTF-8 and builds the launch argument list from it: the system splits the
 * command line, then each argument is converted on its own.
 */
#include "win32/wide_text.h"

// windows.h must come first.
#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace quenli::win32 {

std::string WideToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    // This call only measures, terminator included: "ab" gives 3, so length is 2. An unpaired
    // surrogate gives 0.
    const int withTerminator
        = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    const int length = withTerminator - 1;
    if (withTerminator == 0 || length <= 0)
        return {};
    std::string result(static_cast<size_t>(length), '\0');
    // The explicit length leaves out the terminator, for which the buffer has no room.
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(std::wcslen(text)),
        result.data(), length, nullptr, nullptr);
    if (written == 0)
        return {};
    return result;
}

std::vector<std::string> SplitLaunchArguments(const wchar_t *commandLine)
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(commandLine, &count);
    if (!arguments)
        return {};
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back(WideToUtf8(arguments[i]));
    // The array and its strings are one block, released by one call.
    LocalFree(arguments);
    return result;
}

std::vector<std::string> CollectLaunchArguments()
{
    return SplitLaunchArguments(GetCommandLineW());
}

} // namespace quenli::win32
