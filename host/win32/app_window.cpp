/*
 * Joins the native window to the engine view it hosts. OnOpen() opens the base window first,
 * because the view is sized from its client area, and then registers the plug-ins and attaches the
 * view. From then on messages go to the engine before the base class sees them. The controller is
 * released before the base window on both teardown and destruction.
 */
#include "win32/app_window.h"

namespace quenli::win32 {

AppWindow::AppWindow(EngineProject project, EngineLibrary &engine, HostNames names)
    : Win32Window(std::move(names))
    , project_(std::move(project))
    , engine_(engine)
{
}

AppWindow::~AppWindow()
{
    // The engine's view must go before the base destroys the window it sits in.
    controller_.reset();
}

void RegisterHostPlugins(EngineViewController &engine)
{
    for (const HostPlugin plugin : kHostPluginOrder)
        engine.RegisterPlugin(plugin);
}

bool AppWindow::OnOpen()
{
    if (!Win32Window::OnOpen())
        return false;
    const RECT area = ClientArea();
    controller_.reset();
    controller_ = engine_.CreateViewController(area.right - area.left, area.bottom - area.top, project_);
    if (!controller_ || !controller_->HasEngine() || !controller_->ViewWindow())
        return false;
    RegisterHostPlugins(*controller_);
    AttachContent(controller_->ViewWindow());
    // The callback is set before the redraw is forced, so the frame that reveals the window is
    // certain to be requested and noticed.
    controller_->SetNextFrameCallback([this] { Reveal(); });
    controller_->ForceRedraw();
    return true;
}

void AppWindow::OnTeardown()
{
    if (controller_)
        controller_.reset();
    Win32Window::OnTeardown();
}

LRESULT AppWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // An answer from the engine ends the handling here; neither the font reload nor the base class
    // sees that message.
    if (controller_) {
        if (const std::optional<LRESULT> result
            = controller_->HandleTopLevelWindowProc(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && controller_ && controller_->HasEngine())
        controller_->ReloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

} // namespace quenli::win32
