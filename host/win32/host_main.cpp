#include "win32/host_main.h"

#include "win32/app_window.h"
#include "win32/console.h"
#include "win32/single_instance.h"
#include "win32/wide_text.h"

#include <objbase.h>

#include <memory>

namespace quenli::win32 {

int HostMain(EngineLibrary &engine, const HostOptions &options)
{
    InstanceMutex mutex(options.names);
    if (mutex.AnotherInstanceRuns()) {
        // Console, COM and arguments stay untouched: the running instance
        // is not handed the new command line.
        SignalRunningInstance(options.names);
        return 0;
    }

    SetUpConsole([&engine] { engine.ResyncOutputStreams(); });
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = MakeEngineProject(options.dataFolder);
    project.entryArguments = CollectLaunchArguments();

    auto window = std::make_unique<AppWindow>(std::move(project), engine, options.names);
    if (!window->Open(kStartingTitle, { 10, 10 }, { 1280, 720 }))
        return 1;
    window->SetQuitWhenClosed(true);

    MSG message;
    // -1 is an error, not a message: stop rather than spin on it.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.reset();
    return 0;
}

} // namespace quenli::win32
