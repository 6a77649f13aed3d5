/*
 * Holds the dark and light values of the application's colour roles and the arithmetic that blends
 * them or changes their alpha. A whole set is blended by running lerpColor on each role.
 */
#include "config/quenli_theme_extension.h"

#include <cmath>

namespace quenli::config {
namespace {

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

} // namespace

QuenliThemeExtension QuenliThemeExtension::dark()
{
    // The values match the struct's fields by position, so this order and those in light() and
    // lerp() must change together with the declaration.
    return {
        argb(0xFF110D16),
        argb(0xFF0B080F),
        argb(0xFFA86EB9),
        argb(0xFFC391D2),
        argb(0xFF6E5F80),
        withOpacity(QColor(200, 170, 220), 0.3),
        argb(0x33C83737),
        argb(0xFFD25050),
    };
}

QuenliThemeExtension QuenliThemeExtension::light()
{
    return {
        argb(0xFFE1DDEA),
        argb(0xFFD0CBDC),
        argb(0xFF6E3C82),
        argb(0xFF502864),
        argb(0xFF827394),
        argb(0xFF281937),
        withOpacity(QColor(200, 55, 55), 0.13),
        argb(0xFFAA3232),
    };
}

QuenliThemeExtension QuenliThemeExtension::lerp(const QuenliThemeExtension &to, double t) const
{
    return {
        lerpColor(panelBackground, to.panelBackground, t),
        lerpColor(titleBarBackground, to.titleBarBackground, t),
        lerpColor(accent, to.accent, t),
        lerpColor(accentSecondary, to.accentSecondary, t),
        lerpColor(mutedForeground, to.mutedForeground, t),
        lerpColor(borderBase, to.borderBase, t),
        lerpColor(errorBackground, to.errorBackground, t),
        lerpColor(errorForeground, to.errorForeground, t),
    };
}

QColor lerpColor(const QColor &from, const QColor &to, double t)
{
    // Rounds to the nearest step: panel red going from 17 (dark) to 225 (light) is 121 at t = 0.5.
    // t is not clamped here.
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
        mix(from.alpha(), to.alpha()));
}

QColor withOpacity(QColor color, double opacity)
{
    // setAlpha takes 0 to 255, so 0.13 * 255 = 33.15 becomes 33.
    color.setAlpha(static_cast<int>(std::lround(opacity * 255)));
    return color;
}

} // namespace quenli::config
