/*
 * Connects the settings screen to the theme, the preferences, the voice service, the quick
 * reactions and the start at log-in. showSettingsScreen builds a shared context and the callbacks,
 * creates the screen, starts three loaders and opens the modal. Each loader copies the screen's
 * current values, changes its own fields and sets the copy back, so they may finish in any order.
 * User changes run the other way, through writeSwitch, writeDevice and pickQuickReaction. The
 * theme mode and the quick reactions return to the screen as a fresh model when they change.
 */
#include "ui/settings/settings_wiring.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "core/errors.h"
#include "core/preferences.h"
#include "module/backend_session.h"
#include "platform/host_contract.h"
#include "providers/message_providers.h"
#include "providers/push_service.h"
#include "providers/quick_reactions_notifier.h"
#include "providers/voice_providers.h"
#include "shell/desktop_integration.h"
#include "state/verbs.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/window_box.h"
#include "ui/refresh_on.h"
#include "ui/server_settings/settings_models.h"
#include "ui/settings/quick_reaction_picker.h"
#include "ui/settings/settings_screen.h"

namespace quenli::ui::settings {

namespace {

using Kind = media::MediaDevice::Kind;

// These three keys are only read here, in loadAudioDevices; writeDevice hands a new choice to the
// voice service instead of storing it itself.
const QString kMicrophoneKey = QStringLiteral("quenli-mic-device");
const QString kSpeakerKey = QStringLiteral("quenli-speaker-device");
const QString kCameraKey = QStringLiteral("quenli-camera-device");
// Serves as the stored value, the value compared with and the default, so a missing preference
// reads as "minimise".
const QString kCloseMinimize = QStringLiteral("minimize");

/// The preference each audio-processing switch is kept under (the voice service writes it).
QString audioKeyOf(SettingsSwitch which)
{
    switch (which) {
    case SettingsSwitch::EchoCancellation:
        return QStringLiteral("quenli-echo-cancel");
    case SettingsSwitch::NoiseSuppression:
        return QStringLiteral("quenli-noise-suppress");
    case SettingsSwitch::AutoGainControl:
        return QStringLiteral("quenli-auto-gain");
    case SettingsSwitch::HighPassFilter:
        return QStringLiteral("quenli-high-pass");
    case SettingsSwitch::TypingNoiseDetection:
        return QStringLiteral("quenli-typing-detect");
    // Notification and desktop switches have no key here and give an empty string.
    // loadAudioDevices asks only for the entries of kAudioSwitches.
    default:
        break;
    }
    return {};
}

// A switch added to this list also needs a case in audioKeyOf, or its preference would be looked
// up under an empty key.
constexpr SettingsSwitch kAudioSwitches[] = { SettingsSwitch::EchoCancellation, SettingsSwitch::NoiseSuppression,
    SettingsSwitch::AutoGainControl, SettingsSwitch::HighPassFilter, SettingsSwitch::TypingNoiseDetection };

// Shared by the callbacks and the running coroutines, so it lives as long as the last of them. It
// holds the backend, theme, zone and preferences by reference only, so those must outlive it.
// `deps` has to stay the first member: members are initialised in declaration order, and the two
// references below are taken from it.
struct SettingsContext {
    SettingsScreenDeps deps;
    providers::VoiceProviders &voice;
    state::Holder<providers::QuickReactionsNotifier> &quickReactions;

    explicit SettingsContext(SettingsScreenDeps d)
        : deps(std::move(d))
        , voice(deps.backend.voice())
        , quickReactions(deps.backend.messages().quickReactionsProvider)
    {
    }
    // Asks the provider on each call instead of keeping the service in the context.
    providers::VoiceService &voiceService() { return voice.voiceServiceProvider.get(); }
    core::Preferences &preferences() { return deps.preferences; }
};

using SettingsContextPtr = std::shared_ptr<SettingsContext>;

/// A preference that could not be stored stays chosen; the log hears of it.
void reportUnsaved(SettingsContext &context, bool stored)
{
    if (!stored)
        context.deps.zone.report(
            std::make_exception_ptr(core::PlainError(QStringLiteral("The setting could not be saved."))));
}

// -- Loads ------------------------------------------------------------------

QCoro::Task<> loadAudioDevices(SettingsContextPtr context, QPointer<SettingsScreen> screen)
{
    // Both parameters are taken by value, so the coroutine frame keeps the context alive, and the
    // QPointer valid to test, while the device list is awaited.
    QList<media::MediaDevice> devices;
    bool listed = false;
    try {
        auto listing = context->voiceService().enumerateDevices();
        devices = co_await std::move(listing);
        listed = true;
    } catch (...) {
        // Only "Default" is offered then, and the switches keep their first values.
    }
    // The screen may have been destroyed during the await, so it is tested again before use. When
    // listing failed, the stored device choices are not loaded either.
    if (!listed || !screen)
        co_return;
    const core::Preferences &prefs = context->preferences();
    // Copied after the await, not before it: by then the notification and desktop loaders may have
    // set their fields, and an earlier copy would put the old ones back.
    SettingsValues values = screen->values();
    values.devices = devices;
    // A key that was never stored gives no id, which the screen shows as "Default".
    values.microphone = prefs.getString(kMicrophoneKey);
    values.speaker = prefs.getString(kSpeakerKey);
    values.camera = prefs.getString(kCameraKey);
    // A missing preference counts as on.
    for (SettingsSwitch which : kAudioSwitches)
        values.set(which, prefs.getBool(audioKeyOf(which)).value_or(true));
    screen->setValues(values);
}

void loadNotificationSettings(SettingsContext &context, SettingsScreen &screen)
{
    const core::Preferences &prefs = context.preferences();
    SettingsValues values = screen.values();
    // As with the audio switches, both settings are on until something else has been stored.
    values.notificationsEnabled = prefs.getBool(providers::PushService::kEnabledKey).value_or(true);
    values.notificationSounds = prefs.getBool(providers::PushService::kSoundKey).value_or(true);
    screen.setValues(values);
}

void loadDesktopSettings(SettingsContext &context, SettingsScreen &screen)
{
    SettingsValues values = screen.values();
    // Read from the start-up entry itself, not from a preference, so it reflects what is in
    // effect. Without a LaunchAtLogin the switch is off.
    values.launchAtStartup = context.deps.launchAtLogin && context.deps.launchAtLogin->isEnabled();
    // No stored value counts as kCloseMinimize and turns the switch on; "quit", or any other
    // string, turns it off.
    values.minimizeToTray = context.preferences()
                                .getString(QString::fromLatin1(shell::DesktopIntegration::kCloseActionKey))
                                .value_or(kCloseMinimize)
        == kCloseMinimize;
    screen.setValues(values);
}

// -- Writes -----------------------------------------------------------------

void writeLaunchAtStartup(SettingsContext &context, SettingsScreen &screen, bool on)
{
    platform::LaunchAtLogin *launch = context.deps.launchAtLogin;
    // Success needs no further step, since the row already shows the new state. A missing
    // LaunchAtLogin takes the same path as a failed call: with `on` true, the switch goes back to
    // false and the message appears.
    if (launch && (on ? launch->enable() : launch->disable()))
        return;
    // The switch shows what is in effect, and the user learns why it moved back.
    screen.setSwitch(SettingsSwitch::LaunchAtStartup, !on);
    kit::showQuenliSnackBar(&screen,
        on ? QStringLiteral("Launch at startup could not be turned on: the start-up entry could not be written.")
           : QStringLiteral("Launch at startup could not be turned off: the start-up entry could not be removed."));
}

void writeSwitch(SettingsContext &context, SettingsScreen &screen, SettingsSwitch which, bool on)
{
    // By the time this runs, the row and the screen's values already hold the new state. A
    // preference that fails to save is only reported, while a failed start-up change moves the
    // switch back.
    core::Preferences &prefs = context.preferences();
    providers::VoiceService &voice = context.voiceService();
    // There is no default branch, so a compiler with switch warnings enabled can point out an
    // enumerator that has no case yet.
    switch (which) {
    case SettingsSwitch::NotificationsEnabled:
        reportUnsaved(context, prefs.setBool(providers::PushService::kEnabledKey, on));
        break;
    case SettingsSwitch::NotificationSounds:
        reportUnsaved(context, prefs.setBool(providers::PushService::kSoundKey, on));
        break;
    case SettingsSwitch::MinimizeToTray:
        // On stores "minimize" and off stores "quit", under the same key that loadDesktopSettings
        // reads.
        reportUnsaved(context,
            prefs.setString(QString::fromLatin1(shell::DesktopIntegration::kCloseActionKey),
                on ? kCloseMinimize : QStringLiteral("quit")));
        break;
    case SettingsSwitch::LaunchAtStartup:
        writeLaunchAtStartup(context, screen, on);
        break;
    case SettingsSwitch::EchoCancellation:
        voice.setEchoCancellation(on);
        break;
    case SettingsSwitch::NoiseSuppression:
        voice.setNoiseSuppression(on);
        break;
    case SettingsSwitch::AutoGainControl:
        voice.setAutoGainControl(on);
        break;
    case SettingsSwitch::HighPassFilter:
        voice.setHighPassFilter(on);
        break;
    case SettingsSwitch::TypingNoiseDetection:
        voice.setTypingNoiseDetection(on);
        break;
    }
}

QCoro::Task<> writeDevice(SettingsContextPtr context, Kind kind, std::optional<QString> deviceId)
{
    // The choice is already on display, so nothing goes back to the screen. An empty id is passed
    // on as it is and means "Default".
    providers::VoiceService &voice = context->voiceService();
    switch (kind) {
    case Kind::AudioInput:
        co_await voice.setInputDevice(deviceId);
        break;
    case Kind::AudioOutput:
        co_await voice.setOutputDevice(deviceId);
        break;
    case Kind::VideoInput:
        co_await voice.setCameraDevice(deviceId);
        break;
    }
}

QCoro::Task<> pickQuickReaction(SettingsContextPtr context, int slot)
{
    // The layer is a QPointer and may be gone by the time a slot is tapped; without it there is
    // nowhere to show the picker.
    kit::OverlayLayer *layer = context->deps.layer;
    if (!layer)
        co_return;
    auto ask = askQuickReaction(*layer, context->deps.theme);
    const std::optional<QString> emoji = co_await std::move(ask);
    // No emoji came back, so the slot keeps its present one.
    if (!emoji)
        co_return;
    const QString chosen = *emoji;
    // The screen is not touched here. The change to the quick reactions triggers the refresh set
    // up in showSettingsScreen, which builds a new model.
    co_await context->quickReactions.get().set(slot, chosen);
}

SettingsScreenModel modelOf(SettingsContext &context)
{
    // Takes a full snapshot on every call, because setModel replaces the whole model. Without a
    // version, those two inputs keep their defaults.
    SettingsScreenInputs inputs;
    if (context.deps.version) {
        inputs.version = context.deps.version->version;
        inputs.build = context.deps.version->build;
    }
    inputs.themeMode = context.deps.theme.modeNotifier().mode();
    inputs.quickReactions = context.quickReactions.read();
    return settingsScreenFor(inputs);
}

} // namespace

kit::Modal *showSettingsScreen(SettingsScreenDeps deps)
{
    // Read before `deps` is moved into the context; from there on the dependencies are reached
    // through context->deps.
    kit::OverlayLayer *layer = deps.layer;
    if (!layer)
        return nullptr;
    auto context = std::make_shared<SettingsContext>(std::move(deps));
    // Measured once: a later resize of the window keeps the dialog's size.
    const std::optional<QSize> size = server_settings::settingsDialogSize(kit::windowSizeOf(layer->page()));
    // The close callback is needed to construct the screen, and the screen is needed to open the
    // modal. This shared holder breaks the circle: the callback captures it empty, and it is
    // filled once layer->open returns. As a QPointer it also turns null when the modal is
    // destroyed.
    auto modal = std::make_shared<QPointer<kit::Modal>>();
    core::ErrorZone &zone = context->deps.zone;
    // Same arrangement for the screen, which does not exist yet when switchChanged is written.
    auto screenRef = std::make_shared<QPointer<SettingsScreen>>();

    SettingsScreenActions actions;
    actions.close = [modal] {
        if (*modal)
            (*modal)->close();
    };
    // The switch is not set here: the notifier's changed signal runs `refresh`, and the new model
    // carries the mode.
    actions.toggleDarkMode = [context] { context->deps.theme.modeNotifier().toggle(); };
    actions.pickQuickReaction = [context, &zone](int slot) { core::detach(zone, pickQuickReaction(context, slot)); };
    actions.switchChanged = [context, screenRef](SettingsSwitch which, bool on) {
        if (*screenRef)
            writeSwitch(*context, **screenRef, which, on);
    };
    actions.deviceChosen = [context, &zone](Kind kind, std::optional<QString> deviceId) {
        core::detach(zone, writeDevice(context, kind, std::move(deviceId)));
    };
    // Whether there is a size decides three things together: rounded corners here, the box
    // computed in options.place, and whether a click beside the dialog closes it.
    auto *screen = new SettingsScreen(context->deps.theme, std::move(actions), size.has_value());
    *screenRef = screen;

    // Captures the raw screen pointer. For the connection below this holds because the screen is
    // also its context object, so Qt drops the connection when the screen is destroyed.
    const auto refresh = [screen, context] { screen->setModel(modelOf(*context)); };
    QObject::connect(&context->deps.theme.modeNotifier(), &config::ThemeModeNotifier::changed, screen, refresh);
    refreshOn(screen, refresh, context->quickReactions);

    // Runs to its first suspension and finishes later, while the two loaders after it are
    // synchronous, so their values are in place before the modal opens.
    core::detach(zone, loadAudioDevices(context, screen));
    loadNotificationSettings(*context, *screen);
    loadDesktopSettings(*context, *screen);

    kit::ModalOptions options;
    options.name = QStringLiteral("settings.modal");
    // The size is captured once, but the page's position and the window's size are read again on
    // each call, so the box can follow the window without changing its dimensions.
    options.place = [size, page = layer->page()](QSize) {
        return server_settings::dialogBoxOn(kit::pageInWindow(page), kit::windowSizeOf(page), size);
    };
    options.closeOnBarrierClick = size.has_value();
    *modal = layer->open(screen, std::move(options));
    return *modal;
}

} // namespace quenli::ui::settings
