#pragma once

#include "ui/settings/settings_models.h"

#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class ChoiceRow;
class ScrollColumn;
class SwitchRow;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::settings {

class QuickReactionRow;
enum class SettingsIcon;

/// What the screen's controls do; each change is already shown when it is called.
struct SettingsScreenActions {
    std::function<void()> close;
    /// "Dark Mode" was switched; the switch then follows the theme mode.
    std::function<void()> toggleDarkMode;
    std::function<void(int slot)> pickQuickReaction;
    std::function<void(SettingsSwitch which, bool on)> switchChanged;
    /// None: "Default".
    std::function<void(media::MediaDevice::Kind kind, std::optional<QString> deviceId)> deviceChosen;
};

/// The application's settings: a header with the version and a close cross
/// over the sections "APPEARANCE", "QUICK REACTIONS", "NOTIFICATIONS",
/// "DESKTOP" and "VOICE", which scroll. It shows the theme mode and the
/// quick reactions as its model says, and holds the values it loaded once.
class SettingsScreen final : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(config::ThemeManager &theme, SettingsScreenActions actions, bool rounded, QWidget *parent = nullptr);

    void setModel(const SettingsScreenModel &model);
    const SettingsScreenModel &model() const { return m_model; }
    /// Shows loaded values (no action is called).
    void setValues(const SettingsValues &values);
    const SettingsValues &values() const { return m_values; }
    /// Shows one switch at `on`, as after a write that did not happen.
    void setSwitch(SettingsSwitch which, bool on);

    kit::SwitchRow *switchRow(SettingsSwitch which) const { return m_switches.value(which); }
    kit::ChoiceRow *deviceRow(media::MediaDevice::Kind kind) const { return m_devices.value(kind); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void addSection(const QString &title);
    kit::SwitchRow *addSwitch(SettingsSwitch which, const QString &key, const QString &title, const QString &subtitle,
        std::optional<SettingsIcon> icon);
    void addDevice(media::MediaDevice::Kind kind, const QString &key, const QString &title, SettingsIcon icon);
    void showValues();
    void paintIcons();

    config::ThemeManager &m_theme;
    SettingsScreenActions m_actions;
    bool m_rounded;
    SettingsScreenModel m_model;
    SettingsValues m_values;

    kit::ScrollColumn *m_column = nullptr;
    QLabel *m_gear;
    kit::TextLabel *m_version;
    kit::SwitchRow *m_darkMode = nullptr;
    QuickReactionRow *m_quickReactions = nullptr;
    QMap<SettingsSwitch, kit::SwitchRow *> m_switches;
    QMap<media::MediaDevice::Kind, kit::ChoiceRow *> m_devices;
    QMap<media::MediaDevice::Kind, QString> m_deviceTitles;
    QList<std::pair<QWidget *, SettingsIcon>> m_icons;
    bool m_firstSection = true;
};

} // namespace quenli::ui::settings
