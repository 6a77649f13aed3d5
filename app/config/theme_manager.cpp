/*
 * Keeps the theme in effect in line with the chosen mode and the desktop's brightness. A change of
 * either leads to retarget(), which works out the new target and either takes it over at once or
 * runs an animation whose steps write m_current and emit themeChanged().
 */
#include "config/theme_manager.h"

#include "platform/host_contract.h"

#include <QPointer>
#include <QVariantAnimation>

namespace quenli::config {

ThemeManager::ThemeManager(
    ThemeModeNotifier &mode, platform::SystemThemeProbe *system, std::chrono::milliseconds animation, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_system(system)
    , m_animationTime(animation)
{
    // Without a probe the system counts as dark. Current and target start equal, so nothing is
    // blended at startup.
    m_target = themeFor(m_mode.mode(), m_system ? m_system->isDark() : true);
    m_current = m_target;
    connect(&m_mode, &ThemeModeNotifier::changed, this, &ThemeManager::retarget);
    if (m_system) {
        QPointer<ThemeManager> guard(this);
        m_systemToken = m_system->addListener([guard](bool) {
            if (guard)
                guard->retarget();
        });
    }
}

ThemeManager::~ThemeManager()
{
    if (m_system)
        m_system->removeListener(m_systemToken);
}

Theme ThemeManager::themeFor(ThemeMode mode, bool systemIsDark)
{
    const bool dark = mode == ThemeMode::Dark || (mode == ThemeMode::System && systemIsDark);
    return dark ? buildDarkTheme() : buildLightTheme();
}

void ThemeManager::retarget()
{
    const Theme next = themeFor(m_mode.mode(), m_system ? m_system->isDark() : true);
    // A change that ends in the same theme stops here, such as going from System to Dark on a dark
    // desktop.
    if (next == m_target)
        return;
    // The blend starts from what is shown now, so a change in the middle of a blend doesn't jump
    // back to a full theme.
    m_from = m_current;
    m_target = next;
    if (m_animationTime.count() <= 0) {
        m_current = m_target;
        emit themeChanged();
        return;
    }
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            // m_from and m_target are read at each step, so the one animation and connection serve
            // later changes too.
            m_current = m_from.lerp(m_target, value.toDouble());
            emit themeChanged();
        });
    }
    m_animation->stop();
    m_animation->setDuration(static_cast<int>(m_animationTime.count()));
    m_animation->start();
}

} // namespace quenli::config
