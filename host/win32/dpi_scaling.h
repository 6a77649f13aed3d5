#pragma once

#include <windows.h>

namespace quenli::win32 {

struct LogicalPoint {
    int x = 0;
    int y = 0;
};

struct LogicalSize {
    int width = 0;
    int height = 0;
};

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowGeometry &) const = default;
};

/// Logical units to physical pixels at `dpi` (96 is 100 %), each value
/// truncated toward zero.
WindowGeometry ScaleGeometry(LogicalPoint origin, LogicalSize size, UINT dpi);

/// The effective DPI of a monitor; 96 when the system cannot tell.
UINT MonitorDpi(HMONITOR monitor);

} // namespace quenli::win32
