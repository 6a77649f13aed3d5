#pragma once

#include "win32/engine_view.h"
#include "win32/host_names.h"

#include <string>

namespace quenli::win32 {

struct HostOptions {
    HostNames names = DefaultHostNames();
    /// Relative to the executable's folder.
    std::wstring dataFolder = L"data";
};

/// The host's entry: one instance per log-on (a second start asks the first
/// to show itself and returns 0), then console, COM, the engine project with
/// the launch arguments, the main window and the message loop. Returns the
/// process exit code: 0 after a normal quit, 1 when the window cannot open.
int HostMain(EngineLibrary &engine, const HostOptions &options = {});

} // namespace quenli::win32
