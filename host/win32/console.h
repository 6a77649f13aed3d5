#pragma once

#include <functional>

namespace quenli::win32 {

/// Gives the process a console of its own and points the standard streams
/// at it. `resyncEngineStreams` lets the engine follow the reopened streams.
void OpenDebugConsole(const std::function<void()> &resyncEngineStreams = {});

/// Uses the parent's console (started from a prompt); failing that, opens
/// one only when a debugger is attached. Otherwise the process has none.
void SetUpConsole(const std::function<void()> &resyncEngineStreams = {});

} // namespace quenli::win32
