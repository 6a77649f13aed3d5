#pragma once

#include <QColor>

namespace quenli::config {

/// The application's own colour roles, carried by both themes beside the
/// toolkit palette. Every screen takes its colours from here or the palette.
struct QuenliThemeExtension {
    QColor panelBackground;
    QColor titleBarBackground;
    QColor accent;
    QColor accentSecondary;
    QColor mutedForeground;
    QColor borderBase;
    QColor errorBackground;
    QColor errorForeground;

    static QuenliThemeExtension dark();
    static QuenliThemeExtension light();

    /// Each role blended linearly by `t` (0 gives this, 1 gives `to`).
    QuenliThemeExtension lerp(const QuenliThemeExtension &to, double t) const;

    bool operator==(const QuenliThemeExtension &) const = default;
};

/// Linear blend of two colours, alpha included.
QColor lerpColor(const QColor &from, const QColor &to, double t);

/// `color` with its alpha replaced by `opacity` (0..1).
QColor withOpacity(QColor color, double opacity);

} // namespace quenli::config
