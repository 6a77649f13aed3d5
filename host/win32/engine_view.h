#pragma once

#include "win32/engine_project.h"

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace quenli::win32 {

/// The native plug-ins, in the order the host registers them.
enum class HostPlugin {
    DeepLinks,
    Connectivity,
    EmojiPicker,
    FileSaver,
    FileSelector,
    CloudMessaging,
    WebRtc,
    LiveKit,
    Permissions,
    ScreenInfo,
    SystemTray,
    UrlLauncher,
    WindowManager,
};

inline constexpr std::array<HostPlugin, 13> kHostPluginOrder = {
    HostPlugin::DeepLinks,
    HostPlugin::Connectivity,
    HostPlugin::EmojiPicker,
    HostPlugin::FileSaver,
    HostPlugin::FileSelector,
    HostPlugin::CloudMessaging,
    HostPlugin::WebRtc,
    HostPlugin::LiveKit,
    HostPlugin::Permissions,
    HostPlugin::ScreenInfo,
    HostPlugin::SystemTray,
    HostPlugin::UrlLauncher,
    HostPlugin::WindowManager,
};

/// A running engine with its view, as the Windows host drives it. The UI
/// engine implements this; the layer itself never needs to know which one.
class EngineViewController {
public:
    virtual ~EngineViewController() = default;

    virtual bool HasEngine() const = 0;
    /// The view's native child window; null when the engine has no view.
    virtual HWND ViewWindow() const = 0;
    /// Looks up the plug-in's registrar by its registration name and hands it
    /// to the plug-in's registration entry.
    virtual void RegisterPlugin(HostPlugin plugin) = 0;
    /// Runs `callback` once, after the next frame has been drawn.
    virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
    virtual void ForceRedraw() = 0;
    /// Offers a top-level window message to the engine and its plug-ins; a
    /// value means they answered it.
    virtual std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
        = 0;
    virtual void ReloadSystemFonts() = 0;
};

/// The engine library as the host's entry uses it.
class EngineLibrary {
public:
    virtual ~EngineLibrary() = default;

    /// Starts the engine for `project` with a view of the given physical size.
    virtual std::unique_ptr<EngineViewController> CreateViewController(
        int width, int height, const EngineProject &project)
        = 0;
    /// Re-synchronises the engine's own output streams after the console changed.
    virtual void ResyncOutputStreams() = 0;
};

} // namespace quenli::win32
