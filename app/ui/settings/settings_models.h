#pragma once

#include "config/theme_mode.h"
#include "media/media_options.h"
#include "ui/kit/settings_rows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::ui::settings {

/// The on/off choices the screen writes.
enum class SettingsSwitch {
    NotificationsEnabled,
    NotificationSounds,
    LaunchAtStartup,
    MinimizeToTray,
    EchoCancellation,
    NoiseSuppression,
    AutoGainControl,
    HighPassFilter,
    TypingNoiseDetection,
};

/// What the screen loads once when it opens and then changes itself: the
/// devices and the chosen ones, and the switches, at their initial values
/// until the loads have answered.
struct SettingsValues {
    QList<media::MediaDevice> devices;
    std::optional<QString> microphone;
    std::optional<QString> speaker;
    std::optional<QString> camera;
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGainControl = true;
    bool highPassFilter = true;
    bool typingNoiseDetection = true;
    bool notificationsEnabled = true;
    bool notificationSounds = true;
    bool launchAtStartup = false;
    bool minimizeToTray = true;

    bool isOn(SettingsSwitch which) const;
    void set(SettingsSwitch which, bool on);
    std::optional<QString> chosen(media::MediaDevice::Kind kind) const;
    void choose(media::MediaDevice::Kind kind, std::optional<QString> deviceId);
    bool operator==(const SettingsValues &) const = default;
};

/// One box of the quick-reaction row.
struct QuickReactionSlot {
    QString emoji;
    /// The first three, which show on hover, have a border.
    bool bordered = false;
    /// A separator stands before the fourth.
    bool separatorBefore = false;
    bool operator==(const QuickReactionSlot &) const = default;
};

QList<QuickReactionSlot> quickReactionSlotsFor(const QStringList &emoji);

/// What the screen follows from elsewhere while it is open.
struct SettingsScreenModel {
    /// "v" + version + "+" + build; empty until known.
    QString versionLabel;
    bool darkMode = false;
    QList<QuickReactionSlot> quickReactions;
    bool operator==(const SettingsScreenModel &) const = default;
};

struct SettingsScreenInputs {
    std::optional<QString> version;
    std::optional<QString> build;
    config::ThemeMode themeMode = config::ThemeMode::Dark;
    QStringList quickReactions;
};

/// "Dark Mode" is on only in the dark mode ("system" counts as off).
SettingsScreenModel settingsScreenFor(const SettingsScreenInputs &inputs);

/// A device chooser's entries: "Default" (the empty value), then each device
/// of `kind` in enumeration order, an unnamed one as `title` and its 1-based
/// position among the devices of its kind ("Microphone 2").
QList<kit::Choice> deviceChoicesFor(
    const QList<media::MediaDevice> &devices, media::MediaDevice::Kind kind, const QString &title);

} // namespace quenli::ui::settings
