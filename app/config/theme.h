#pragma once

#include "config/quenli_theme_extension.h"

#include <QPalette>
#include <QString>

namespace quenli::config {

/// One of the two themes: the toolkit colour scheme, shapes and the
/// application's colour roles.
struct Theme {
    bool dark = true;
    QColor pageBackground;
    QColor primary, onPrimary;
    QColor secondary, onSecondary;
    QColor error, onError;
    QColor surface, onSurface;
    QColor background, onBackground;
    QString fontFamily;
    int dialogRadius = 8;
    int snackBarRadius = 8;
    QColor snackBarBackground, snackBarText;
    QuenliThemeExtension extension;

    /// The widget palette made from the colour scheme.
    QPalette palette() const;
    /// Every colour blended by `t`; shapes and brightness are those of `to`.
    Theme lerp(const Theme &to, double t) const;

    bool operator==(const Theme &) const = default;
};

Theme buildDarkTheme();
Theme buildLightTheme();

} // namespace quenli::config
