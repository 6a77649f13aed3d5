/*
 * Declares the Qt Test slots for the theme; a slot ending in _data feeds rows to its namesake.
 */
#pragma once
#include <QObject>

class TestTheme : public QObject {
    Q_OBJECT
private slots:
    void colourRoles_data();
    void colourRoles();
    void themeData();
    void modeFromPreference_data();
    void modeFromPreference();
    void setThemeAndToggle();
    void systemModeFollowsTheDesktop();
    void blendIsLinearPerRole();
    void themeSwitchRestylesTheChrome();
};
