#pragma once

#include <string>
#include <vector>

namespace quenli::win32 {

/// Strict UTF-16 to UTF-8: null, empty or invalid input (an unpaired
/// surrogate) gives an empty string.
std::string WideToUtf8(const wchar_t *text);

/// Splits a command line by the system's rules and converts every argument
/// after the program name; one that cannot be converted becomes "" in place.
std::vector<std::string> SplitLaunchArguments(const wchar_t *commandLine);

/// The launch arguments of this process.
std::vector<std::string> CollectLaunchArguments();

} // namespace quenli::win32
