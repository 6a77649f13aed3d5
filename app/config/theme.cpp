#include "config/theme.h"

namespace quenli::config {
namespace {

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

} // namespace

Theme buildDarkTheme()
{
    Theme t;
    t.dark = true;
    t.pageBackground = argb(0xFF16121C);
    t.primary = argb(0xFFA86EB9);
    t.onPrimary = Qt::black;
    t.secondary = argb(0xFFC391D2);
    t.onSecondary = Qt::black;
    t.error = argb(0xFFD25050);
    t.onError = Qt::black;
    t.surface = argb(0xFF201A28);
    t.onSurface = argb(0xFFE8E2F2);
    t.background = argb(0xFF121212);
    t.onBackground = Qt::white;
    t.fontFamily = QStringLiteral("system-ui");
    t.snackBarBackground = argb(0xFF110D16);
    t.snackBarText = argb(0xFFE8E2F2);
    t.extension = QuenliThemeExtension::dark();
    return t;
}

Theme buildLightTheme()
{
    Theme t;
    t.dark = false;
    t.pageBackground = argb(0xFFEBE8F0);
    t.primary = argb(0xFF6E3C82);
    t.onPrimary = Qt::white;
    t.secondary = argb(0xFF502864);
    t.onSecondary = Qt::black;
    t.error = argb(0xFFAA3232);
    t.onError = Qt::white;
    t.surface = argb(0xFFF5F3F8);
    t.onSurface = argb(0xFF19141E);
    t.background = Qt::white;
    t.onBackground = Qt::black;
    t.fontFamily = QStringLiteral("system-ui");
    t.snackBarBackground = argb(0xFFD0CBDC);
    t.snackBarText = argb(0xFF19141E);
    t.extension = QuenliThemeExtension::light();
    return t;
}

QPalette Theme::palette() const
{
    QPalette p;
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
    p.setColor(QPalette::Disabled, QPalette::Text, extension.mutedForeground);
    p.setColor(QPalette::Disabled, QPalette::WindowText, extension.mutedForeground);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, extension.mutedForeground);
    return p;
}

Theme Theme::lerp(const Theme &to, double t) const
{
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
