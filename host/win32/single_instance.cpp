#include "win32/single_instance.h"

namespace quenli::win32 {

UINT RegisterShowRequest(const HostNames &names)
{
    return RegisterWindowMessageW(names.showMessage.c_str());
}

InstanceMutex::InstanceMutex(const HostNames &names)
{
    SetLastError(ERROR_SUCCESS);
    handle_ = CreateMutexW(nullptr, TRUE, names.mutex.c_str());
    alreadyExists_ = GetLastError() == ERROR_ALREADY_EXISTS;
}

InstanceMutex::~InstanceMutex()
{
    if (handle_)
        CloseHandle(handle_);
}

bool SignalRunningInstance(const HostNames &names)
{
    const UINT showRequest = RegisterShowRequest(names);
    // Until the module has started the window is titled kStartingTitle and
    // is deliberately not found: there is nothing to show yet.
    const HWND window = FindWindowW(names.windowClass.c_str(), kReadyTitle);
    if (!window)
        return false;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != 0)
        AllowSetForegroundWindow(processId);
    return PostMessageW(window, showRequest, 0, 0) != 0;
}

} // namespace quenli::win32
