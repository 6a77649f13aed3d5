#pragma once

#include "win32/engine_project.h"
#include "win32/engine_view.h"
#include "win32/win32_window.h"

#include <memory>

namespace quenli::win32 {

/// The host's main window: starts the engine when created, shows its view as
/// the content, registers the plug-ins and stays hidden until the engine has
/// drawn its first frame.
class AppWindow : public Win32Window {
public:
    AppWindow(EngineProject project, EngineLibrary &engine, HostNames names = DefaultHostNames());
    ~AppWindow() override;

    const EngineProject &Project() const { return project_; }

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnOpen() override;
    void OnTeardown() override;

private:
    EngineProject project_;
    EngineLibrary &engine_;
    std::unique_ptr<EngineViewController> controller_;
};

void RegisterHostPlugins(EngineViewController &engine);

} // namespace quenli::win32
