#pragma once

#include <string>
#include <vector>

namespace quenli::win32 {

struct ChildProcessResult {
    bool started = false;
    unsigned long exitCode = 0;
    std::string standardOutput;
};

/// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::wstring QuoteArgument(const std::wstring &argument);

/// Runs a program without a window and waits for it, collecting its
/// standard output. Arguments are quoted; no shell is involved.
ChildProcessResult RunChildProcess(const std::wstring &program, const std::vector<std::wstring> &arguments);

} // namespace quenli::win32
