/*
 * Supplies a monitor's DPI and converts logical window geometry to physical pixels with it.
 */
#include "win32/dpi_scaling.h"

#include <shellscalingapi.h>

namespace quenli::win32 {

namespace {
int scaled(int value, double scale)
{
    return static_cast<int>(value * scale);
}
} // namespace

WindowGeometry ScaleGeometry(LogicalPoint origin, LogicalSize size, UINT dpi)
{
    // At 144 DPI the scale is 1.5: 1280 x 720 becomes 1920 x 1080, and an origin of 10 becomes 15.
    const double scale = dpi / 96.0;
    return { scaled(origin.x, scale), scaled(origin.y, scale), scaled(size.width, scale), scaled(size.height, scale) };
}

UINT MonitorDpi(HMONITOR monitor)
{
    UINT x = 0;
    UINT y = 0;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0)
        return USER_DEFAULT_SCREEN_DPI;
    return x;
}

} // namespace quenli::win32
