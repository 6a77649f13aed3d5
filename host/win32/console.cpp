/*
 * Connects the process to its parent's console or, under a debugger, to a new one with the
 * standard output and error streams reopened on it. When the parent's console is attached, the
 * streams are not reopened and the engine callback is not called.
 */
#include "win32/console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace quenli::win32 {

void OpenDebugConsole(const std::function<void()> &resyncEngineStreams)
{
    // Fails when the process already has a console; the streams then stay as they are.
    if (!AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    // Streams that failed while there was no console would stay failed.
    std::cout.clear();
    std::cerr.clear();
    std::wcout.clear();
    std::wcerr.clear();
    if (resyncEngineStreams)
        resyncEngineStreams();
}

void SetUpConsole(const std::function<void()> &resyncEngineStreams)
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        OpenDebugConsole(resyncEngineStreams);
}

} // namespace quenli::win32
