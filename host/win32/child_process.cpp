/*
 * Starts a program directly and captures what it prints. Each argument is quoted and joined into
 * one command line, the child's standard output is tied to a pipe, and the pipe is read to its end
 * before the exit code is fetched. If the pipe or the process cannot be created, the result keeps
 * started at false.
 */
#include "win32/child_process.h"

#include <windows.h>

namespace quenli::win32 {

std::wstring QuoteArgument(const std::wstring &argument)
{
    // An empty argument needs quotes as well, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    // Backslashes are held back until the next character decides their number: one before a quote
    // becomes 1 * 2 + 1 = 3, one before a letter stays 1.
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal except right before a quote.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

ChildProcessResult RunChildProcess(const std::wstring &program, const std::vector<std::wstring> &arguments)
{
    ChildProcessResult result;
    std::wstring commandLine = QuoteArgument(program);
    for (const std::wstring &argument : arguments)
        commandLine += L" " + QuoteArgument(argument);

    SECURITY_ATTRIBUTES inheritable { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        return result;
    // The child inherits every inheritable handle, so the parent's read end is taken out.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd;
    startup.hStdError = nullptr;
    PROCESS_INFORMATION process {};
    // CreateProcessW may write into the command line, hence the mutable buffer.
    const BOOL started = CreateProcessW(
        nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    // Only the child may hold the write end, or the reads below never end.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return result;
    }
    result.started = true;

    char buffer[4096];
    DWORD read = 0;
    // Drains the pipe before waiting: a child blocked on a full pipe would never exit. ReadFile
    // fails once the last write end is closed, which ends the loop.
    while (ReadFile(readEnd, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        result.standardOutput.append(buffer, read);
    CloseHandle(readEnd);

    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    result.exitCode = exitCode;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

} // namespace quenli::win32
