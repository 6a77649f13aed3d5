/*
 * Helpers for tests that need a second process or a live message loop. A ChildProcess starts in
 * its constructor with standard output redirected into a pipe; Wait drains that pipe while it
 * watches the process handle, and the destructor ends a child that is still running. PumpUntil
 * keeps this thread's windows responsive while it polls a condition. Both waits measure their
 * limit on the steady clock, so a change of the system time does not shift it.
 */
#include "test_process.h"

#include "win32/child_process.h"

namespace quenli::win32::testing {

std::wstring BesideExecutable(const std::wstring &fileName)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Keeps the trailing separator. Without a separator, npos + 1 wraps to 0 and the whole text
    // goes, leaving the bare file name.
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder + fileName;
}

bool PumpUntil(const std::function<bool()> &ready, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Wakes on a message or after 10 ms, so a condition that changes without a message is
        // still polled.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

ChildProcess::ChildProcess(const std::wstring &program, const std::vector<std::wstring> &arguments,
    const std::vector<std::pair<std::wstring, std::wstring>> &environment)
{
    std::wstring commandLine = QuoteArgument(program);
    for (const std::wstring &argument : arguments)
        commandLine += L" " + QuoteArgument(argument);

    // The child inherits this process's environment plus the given variables.
    for (const auto &[name, value] : environment)
        SetEnvironmentVariableW(name.c_str(), value.c_str());

    SECURITY_ATTRIBUTES inheritable { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE writeEnd = nullptr;
    CreatePipe(&output_read_, &writeEnd, &inheritable, 0);
    // CreatePipe made both ends inheritable; the child should get only the write end.
    SetHandleInformation(output_read_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    PROCESS_INFORMATION info {};
    // CreateProcessW may modify the command line, so it gets the string's own buffer. Inheritance
    // must be on for the pipe handle to reach the child.
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        process_ = info.hProcess;
        CloseHandle(info.hThread);
    }
    CloseHandle(writeEnd);
    for (const auto &[name, value] : environment)
        SetEnvironmentVariableW(name.c_str(), nullptr);
}

ChildProcess::~ChildProcess()
{
    if (process_) {
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
            TerminateProcess(process_, 99);
        CloseHandle(process_);
    }
    if (output_read_)
        CloseHandle(output_read_);
}

long ChildProcess::Wait(std::chrono::milliseconds limit)
{
    if (!process_)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Drain the pipe while waiting, or a chatty child blocks on a full pipe.
    for (;;) {
        DWORD available = 0;
        // Peeking never blocks, while ReadFile on an empty pipe would, and then the limit could
        // not be kept.
        while (PeekNamedPipe(output_read_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            char buffer[4096];
            DWORD read = 0;
            if (!ReadFile(output_read_, buffer, sizeof(buffer), &read, nullptr) || read == 0)
                break;
            output_.append(buffer, read);
        }
        if (WaitForSingleObject(process_, 10) == WAIT_OBJECT_0)
            break;
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
    }
    // The child may have written between the last peek and its end, so what is left is read once
    // more.
    char buffer[4096];
    DWORD read = 0;
    DWORD available = 0;
    while (PeekNamedPipe(output_read_, nullptr, 0, nullptr, &available, nullptr) && available > 0
        && ReadFile(output_read_, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        output_.append(buffer, read);
    DWORD exitCode = 0;
    GetExitCodeProcess(process_, &exitCode);
    return static_cast<long>(exitCode);
}

} // namespace quenli::win32::testing
