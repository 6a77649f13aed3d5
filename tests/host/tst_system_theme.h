/*
 * Declares the Qt Test slots for the desktop theme; each slot ending in _data supplies rows for
 * its namesake.
 */
#pragma once
#include <QObject>

class TestSystemTheme : public QObject {
    Q_OBJECT
private slots:
    void readsTheDesktopsPreference_data();
    void readsTheDesktopsPreference();
    void followsTheDesktopsChanges();
    void withoutPortalThePlatformPaletteDecides_data();
    void withoutPortalThePlatformPaletteDecides();
    void ourOwnPaletteIsNotTheDesktops();
};
