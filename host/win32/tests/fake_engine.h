#pragma once

#include "win32/engine_view.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenli::win32::testing {

using WindowHook = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

/// An engine that draws nothing: its view is an empty child window and a
/// "frame" is one pass of the message loop after a redraw request.
class FakeEngineLibrary : public EngineLibrary {
public:
    bool createEngine = true;
    bool createView = true;
    bool drawFrames = true;
    WindowHook hook;
    /// Runs after each drawn frame, once its callback has run.
    std::function<void(HWND view)> afterFrame;

    /// What the host asked for, in order ("create 1264x681", "plugin 0", "redraw", "frame", "fonts", "destroy").
    std::vector<std::string> calls;
    EngineProject project;
    int resyncs = 0;

    std::unique_ptr<EngineViewController> CreateViewController(
        int width, int height, const EngineProject &project) override;
    void ResyncOutputStreams() override { ++resyncs; }
};

} // namespace quenli::win32::testing
