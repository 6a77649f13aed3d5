/*
 * Reads and writes single settings by their enum value, and turns raw inputs into what the screen
 * shows. The accessors of SettingsValues go through flagOf and deviceOf, so reading and writing
 * share one mapping from enum value to field. The other functions build their result from their
 * arguments and keep no state.
 */
#include "ui/settings/settings_models.h"

namespace quenli::ui::settings {

namespace {

// Values is deduced as const from isOn and as mutable from set, so one switch yields a read-only
// or a writable reference.
template <class Values> auto &flagOf(Values &values, SettingsSwitch which)
{
    switch (which) {
    case SettingsSwitch::NotificationsEnabled:
        return values.notificationsEnabled;
    case SettingsSwitch::NotificationSounds:
        return values.notificationSounds;
    case SettingsSwitch::LaunchAtStartup:
        return values.launchAtStartup;
    case SettingsSwitch::MinimizeToTray:
        return values.minimizeToTray;
    case SettingsSwitch::EchoCancellation:
        return values.echoCancellation;
    case SettingsSwitch::NoiseSuppression:
        return values.noiseSuppression;
    case SettingsSwitch::AutoGainControl:
        return values.autoGainControl;
    case SettingsSwitch::HighPassFilter:
        return values.highPassFilter;
    case SettingsSwitch::TypingNoiseDetection:
        // The last case leaves the switch so that the function ends in a return; a new enumerator
        // needs its own case, or it would share this field.
        break;
    }
    return values.typingNoiseDetection;
}

template <class Values> auto &deviceOf(Values &values, media::MediaDevice::Kind kind)
{
    switch (kind) {
    case media::MediaDevice::Kind::AudioInput:
        return values.microphone;
    case media::MediaDevice::Kind::AudioOutput:
        return values.speaker;
    case media::MediaDevice::Kind::VideoInput:
        break;
    }
    return values.camera;
}

} // namespace

bool SettingsValues::isOn(SettingsSwitch which) const
{
    return flagOf(*this, which);
}

void SettingsValues::set(SettingsSwitch which, bool on)
{
    flagOf(*this, which) = on;
}

std::optional<QString> SettingsValues::chosen(media::MediaDevice::Kind kind) const
{
    return deviceOf(*this, kind);
}

void SettingsValues::choose(media::MediaDevice::Kind kind, std::optional<QString> deviceId)
{
    deviceOf(*this, kind) = std::move(deviceId);
}

QList<QuickReactionSlot> quickReactionSlotsFor(const QStringList &emoji)
{
    QList<QuickReactionSlot> boxes;
    // Seven emoji give borders on indexes 0 to 2 and the separator before index 3; with three or
    // fewer there is no separator.
    for (qsizetype i = 0; i < emoji.size(); ++i)
        boxes.append({ emoji.at(i), i < 3, i == 3 });
    return boxes;
}

SettingsScreenModel settingsScreenFor(const SettingsScreenInputs &inputs)
{
    SettingsScreenModel model;
    // Needs both parts: "1.2.0" and "7" give "v1.2.0+7", and with either missing the label stays
    // empty.
    if (inputs.version && inputs.build)
        model.versionLabel = QStringLiteral("v") + *inputs.version + u'+' + *inputs.build;
    model.darkMode = inputs.themeMode == config::ThemeMode::Dark;
    model.quickReactions = quickReactionSlotsFor(inputs.quickReactions);
    return model;
}

QList<kit::Choice> deviceChoicesFor(
    const QList<media::MediaDevice> &devices, media::MediaDevice::Kind kind, const QString &title)
{
    QList<kit::Choice> choices { { QString(), QStringLiteral("Default") } };
    int position = 0;
    for (const media::MediaDevice &device : devices) {
        if (device.kind != kind)
            continue;
        // Counted before the label is looked at, so a named device uses up a number too, while
        // devices of other kinds do not.
        ++position;
        const QString text = device.label.isEmpty() ? title + u' ' + QString::number(position) : device.label;
        choices.append({ device.deviceId, text });
    }
    return choices;
}

} // namespace quenli::ui::settings
