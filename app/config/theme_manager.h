#pragma once

#include "config/theme.h"
#include "config/theme_mode.h"

#include <QObject>

#include <chrono>

class QVariantAnimation;

namespace quenli::platform {
struct SystemThemeProbe;
}

namespace quenli::config {

/// The theme in effect: the user's mode, with "system" following the desktop.
/// A change blends the old theme into the new one over `animation`.
class ThemeManager final : public QObject {
    Q_OBJECT
public:
    ThemeManager(ThemeModeNotifier &mode, platform::SystemThemeProbe *system, std::chrono::milliseconds animation,
        QObject *parent = nullptr);
    ~ThemeManager() override;

    /// What widgets paint with now (mid-blend during a change).
    const Theme &current() const { return m_current; }
    /// The theme a change is heading to.
    const Theme &target() const { return m_target; }

    /// The user's choice it follows (the settings screen changes it).
    ThemeModeNotifier &modeNotifier() const { return m_mode; }

    static Theme themeFor(ThemeMode mode, bool systemIsDark);

signals:
    void themeChanged();

private:
    void retarget();

    ThemeModeNotifier &m_mode;
    platform::SystemThemeProbe *m_system;
    int m_systemToken = 0;
    std::chrono::milliseconds m_animationTime;
    QVariantAnimation *m_animation = nullptr;
    Theme m_from;
    Theme m_target;
    Theme m_current;
};

} // namespace quenli::config
