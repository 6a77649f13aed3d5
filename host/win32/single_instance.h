#pragma once

#include "win32/host_names.h"

#include <windows.h>

namespace quenli::win32 {

/// The registered message a second start posts to the running window
/// (both parameters 0). The same name gives the same id in every process.
UINT RegisterShowRequest(const HostNames &names);

/// The named mutex that tells the first instance of a log-on from later ones.
/// The first instance keeps it, owned and unreleased, until the process ends.
class InstanceMutex {
public:
    explicit InstanceMutex(const HostNames &names);
    ~InstanceMutex();

    InstanceMutex(const InstanceMutex &) = delete;
    InstanceMutex &operator=(const InstanceMutex &) = delete;

    /// True only when the mutex already existed. A mutex that cannot be
    /// created at all lets this process go on as the first instance.
    bool AnotherInstanceRuns() const { return alreadyExists_; }

private:
    HANDLE handle_ = nullptr;
    bool alreadyExists_ = false;
};

/// The second start's request: posts the show request to the running
/// instance's window once it bears the ready title. Returns whether a window
/// was found and the request posted.
bool SignalRunningInstance(const HostNames &names);

} // namespace quenli::win32
