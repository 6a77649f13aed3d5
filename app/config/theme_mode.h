#pragma once

#include <QObject>
#include <QString>

namespace quenli::core {
class Preferences;
}

namespace quenli::config {

enum class ThemeMode { Dark, Light, System };

/// The stored word of a mode ("dark", "light", "system").
QString themeModeWord(ThemeMode mode);
/// "light" and "system" give their mode; any other value, or none, gives dark.
ThemeMode themeModeFromWord(const QString &word);

/// The user's theme choice, kept under "theme_mode".
class ThemeModeNotifier final : public QObject {
    Q_OBJECT
public:
    static constexpr auto kPreferenceKey = "theme_mode";

    explicit ThemeModeNotifier(core::Preferences &preferences, QObject *parent = nullptr);

    ThemeMode mode() const { return m_mode; }
    /// Publishes the mode, then stores it; a failed store keeps it for this run.
    void setTheme(ThemeMode mode);
    /// Dark becomes light; light and system become dark.
    void toggle();

signals:
    void changed(quenli::config::ThemeMode mode);

private:
    core::Preferences &m_preferences;
    ThemeMode m_mode = ThemeMode::Dark;
};

} // namespace quenli::config
