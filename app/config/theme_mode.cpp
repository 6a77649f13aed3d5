/*
 * Converts between theme modes and their stored words, and holds the user's choice. The notifier
 * reads the choice once when built; afterwards setTheme() updates it, tells listeners and writes
 * it back.
 */
#include "config/theme_mode.h"

#include "core/logging.h"
#include "core/preferences.h"

namespace quenli::config {

QString themeModeWord(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::System:
        return QStringLiteral("system");
    case ThemeMode::Dark:
        // Dark leaves the switch for the last return, which also gives a word to a value outside
        // the three modes.
        break;
    }
    return QStringLiteral("dark");
}

ThemeMode themeModeFromWord(const QString &word)
{
    if (word == QLatin1String("light"))
        return ThemeMode::Light;
    if (word == QLatin1String("system"))
        return ThemeMode::System;
    return ThemeMode::Dark;
}

ThemeModeNotifier::ThemeModeNotifier(core::Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
{
    m_mode = themeModeFromWord(m_preferences.getString(QLatin1String(kPreferenceKey)).value_or(QString()));
}

void ThemeModeNotifier::setTheme(ThemeMode mode)
{
    // Listeners hear of real changes only, but the store below runs regardless, so choosing the
    // same mode again retries a write that failed.
    if (mode != m_mode) {
        m_mode = mode;
        emit changed(mode);
    }
    if (!m_preferences.setString(QLatin1String(kPreferenceKey), themeModeWord(mode)))
        qCWarning(core::lcShell) << "The theme choice could not be stored";
}

void ThemeModeNotifier::toggle()
{
    setTheme(m_mode == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
}

} // namespace quenli::config
