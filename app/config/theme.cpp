/*
 * Builds the dark and light themes from two colour tables, turns a theme into a widget palette and
 * blends one theme into another. Each builder fills a ThemeTable, which themeFrom copies into a
 * Theme while adding the shared font; the radii keep the defaults of Theme. The copy and the blend
 * both name the colours one by one, so a new colour needs a line in themeFrom and in lerp, and one
 * in palette if widgets are to show it.
 */
#include "config/theme.h"

namespace quenli::config {
namespace {

/// The colours that tell the two themes apart; everything else is shared.
struct ThemeTable {
    bool dark;
    QRgb pageBackground, primary, onPrimary, secondary, onSecondary, error, onError;
    QRgb surface, onSurface, background, onBackground, snackBarBackground, snackBarText;
    QuenliThemeExtension extension;
};

Theme themeFrom(const ThemeTable &table)
{
    // fromRgba keeps the top byte as alpha, which the QColor constructor taking a QRgb would
    // ignore; the tables therefore spell out 0xFF for opaque colours.
    auto argb = [](QRgb value) { return QColor::fromRgba(value); };
    Theme t;
    t.dark = table.dark;
    t.pageBackground = argb(table.pageBackground);
    t.primary = argb(table.primary);
    t.onPrimary = argb(table.onPrimary);
    t.secondary = argb(table.secondary);
    t.onSecondary = argb(table.onSecondary);
    t.error = argb(table.error);
    t.onError = argb(table.onError);
    t.surface = argb(table.surface);
    t.onSurface = argb(table.onSurface);
    t.background = argb(table.background);
    t.onBackground = argb(table.onBackground);
    t.fontFamily = QStringLiteral("system-ui");
    t.snackBarBackground = argb(table.snackBarBackground);
    t.snackBarText = argb(table.snackBarText);
    t.extension = table.extension;
    return t;
}

} // namespace

Theme buildDarkTheme()
{
    // Designated initialisers must follow the declaration order of ThemeTable, and a colour left
    // out would be 0, a fully transparent black.
    return themeFrom({ .dark = true,
        .pageBackground = 0xFF16121C,
        .primary = 0xFFA86EB9,
        .onPrimary = 0xFF000000,
        .secondary = 0xFFC391D2,
        .onSecondary = 0xFF000000,
        .error = 0xFFD25050,
        .onError = 0xFF000000,
        .surface = 0xFF201A28,
        .onSurface = 0xFFE8E2F2,
        .background = 0xFF121212,
        .onBackground = 0xFFFFFFFF,
        .snackBarBackground = 0xFF110D16,
        .snackBarText = 0xFFE8E2F2,
        .extension = QuenliThemeExtension::dark() });
}

Theme buildLightTheme()
{
    return themeFrom({ .dark = false,
        .pageBackground = 0xFFEBE8F0,
        .primary = 0xFF6E3C82,
        .onPrimary = 0xFFFFFFFF,
        .secondary = 0xFF502864,
        .onSecondary = 0xFF000000,
        .error = 0xFFAA3232,
        .onError = 0xFFFFFFFF,
        .surface = 0xFFF5F3F8,
        .onSurface = 0xFF19141E,
        .background = 0xFFFFFFFF,
        .onBackground = 0xFF000000,
        .snackBarBackground = 0xFFD0CBDC,
        .snackBarText = 0xFF19141E,
        .extension = QuenliThemeExtension::light() });
}

QPalette Theme::palette() const
{
    QPalette p;
    // The three groups first get the same colours, so an inactive window looks like the active
    // one. This loop must run before the disabled overrides below, or it would overwrite them.
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        p.setColor(group, QPalette::Window, pageBackground);
        p.setColor(group, QPalette::WindowText, onSurface);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, extension.panelBackground);
        p.setColor(group, QPalette::Text, onSurface);
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, onSurface);
        p.setColor(group, QPalette::Highlight, primary);
        p.setColor(group, QPalette::HighlightedText, onPrimary);
        p.setColor(group, QPalette::PlaceholderText, extension.mutedForeground);
        p.setColor(group, QPalette::ToolTipBase, extension.panelBackground);
        p.setColor(group, QPalette::ToolTipText, onSurface);
        p.setColor(group, QPalette::Link, primary);
        p.setColor(group, QPalette::BrightText, error);
    }
    // Disabled text is muted instead: in the dark theme it goes from 0xFFE8E2F2 to 0xFF6E5F80.
    p.setColor(QPalette::Disabled, QPalette::Text, extension.mutedForeground);
    p.setColor(QPalette::Disabled, QPalette::WindowText, extension.mutedForeground);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, extension.mutedForeground);
    return p;
}

Theme Theme::lerp(const Theme &to, double t) const
{
    // Starting from `to` settles the parts that are not blended: dark, the font and the radii
    // switch at once, even at t = 0. A colour without a line below would jump the same way.
    Theme out = to;
    out.pageBackground = lerpColor(pageBackground, to.pageBackground, t);
    out.primary = lerpColor(primary, to.primary, t);
    out.onPrimary = lerpColor(onPrimary, to.onPrimary, t);
    out.secondary = lerpColor(secondary, to.secondary, t);
    out.onSecondary = lerpColor(onSecondary, to.onSecondary, t);
    out.error = lerpColor(error, to.error, t);
    out.onError = lerpColor(onError, to.onError, t);
    out.surface = lerpColor(surface, to.surface, t);
    out.onSurface = lerpColor(onSurface, to.onSurface, t);
    out.background = lerpColor(background, to.background, t);
    out.onBackground = lerpColor(onBackground, to.onBackground, t);
    out.snackBarBackground = lerpColor(snackBarBackground, to.snackBarBackground, t);
    out.snackBarText = lerpColor(snackBarText, to.snackBarText, t);
    out.extension = extension.lerp(to.extension, t);
    return out;
}

} // namespace quenli::config
