/*
 * Builds the settings page once, in the constructor, and afterwards only pushes values into the
 * rows it made. User input leaves through the SettingsScreenActions callbacks; for the switches
 * made by addSwitch and for the devices, m_values is updated first, so values() is already current
 * when the callback runs. The version, dark mode and quick reactions come in through setModel, the
 * rest through setValues or setSwitch. Rows are registered in m_switches, m_devices and m_icons
 * while they are built, and showValues and paintIcons walk those containers, so both have to run
 * after the rows exist.
 */
#include "ui/settings/settings_screen.h"

#include "config/theme_manager.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/screen_frame.h"
#include "ui/kit/scroll_column.h"
#include "ui/kit/settings_rows.h"
#include "ui/kit/text_styles.h"
#include "ui/settings/quick_reaction_row.h"
#include "ui/settings/settings_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::settings {

namespace {

// Used both for laying out the header and for painting the frame in paintEvent; one constant keeps
// the two aligned.
constexpr int kSettingsHeaderHeight = 52;
constexpr int kIconSide = 20;

QPixmap gearPixmap(const QColor &color, qreal ratio)
{
    // The glyph is 18 logical pixels wide, but the bitmap is allocated in device pixels: at a
    // ratio of 2 it is 36 × 36. Setting the ratio before the painter opens lets the drawing below
    // keep using 0 to 18.
    QPixmap pixmap(QSize(18, 18) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined contents, so it must be cleared before a glyph that leaves part
    // of it uncovered is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    kit::paintNavGlyph(p, kit::NavGlyph::Gear, QRectF(0, 0, 18, 18), color);
    return pixmap;
}

} // namespace

SettingsScreen::SettingsScreen(
    config::ThemeManager &theme, SettingsScreenActions actions, bool rounded, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_rounded(rounded)
    , m_gear(new QLabel(this))
    , m_version(new kit::TextLabel(theme, kit::TextRole::Body, {}, this))
{
    setObjectName(QStringLiteral("settings.screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The gear before the title, the version after it.
    const kit::ScreenHeader header = kit::screenHeader(
        theme, QStringLiteral("Settings"), QStringLiteral("settings"), kSettingsHeaderHeight, 18, this);
    header.row->setSpacing(8);
    m_gear->setFixedSize(18, 18);
    // Inserting the gear at 0 moves the title to 1, which is why the version goes in at 2. The
    // indexes depend on this order of inserts.
    header.row->insertWidget(0, m_gear);
    m_version->setObjectName(QStringLiteral("settings.version"));
    m_version->setColor(kit::TextColor::Muted);
    // The label was created in the initialiser list, before the header existed, with the screen as
    // its parent; here it moves to the widget that holds the row.
    m_version->setParent(header.widget);
    header.row->insertWidget(2, m_version);
    connect(header.close, &QAbstractButton::clicked, this, [this] {
        // Any action may be left empty. Calling an empty std::function would throw
        // std::bad_function_call, so each callback is tested first.
        if (m_actions.close)
            m_actions.close();
    });
    outer->addWidget(header.widget);

    m_column = new kit::ScrollColumn(this);
    m_column->setObjectName(QStringLiteral("settings.scroll"));
    m_column->column()->setContentsMargins(24, 16, 24, 24);
    m_column->column()->setSpacing(8);
    QWidget *body = m_column->content();

    using Kind = media::MediaDevice::Kind;
    addSection(QStringLiteral("Appearance"));
    // Kept out of m_switches on purpose of data flow: its state belongs to the model, not to
    // SettingsValues, so showValues does not touch it and setModel does.
    m_darkMode = new kit::SwitchRow(theme, QStringLiteral("Dark Mode"), {}, body);
    m_darkMode->setObjectName(QStringLiteral("settings.switch.darkMode"));
    connect(m_darkMode, &kit::SwitchRow::toggledByUser, this, [this] {
        if (m_actions.toggleDarkMode)
            m_actions.toggleDarkMode();
    });
    m_column->addWidget(m_darkMode);

    addSection(QStringLiteral("Quick Reactions"));
    auto *hint = new kit::TextLabel(theme, kit::TextRole::Small,
        QStringLiteral("First 3 show on hover, all 7 show when expanded. Tap any emoji to change it."), body);
    hint->setObjectName(QStringLiteral("settings.quickReactions.hint"));
    hint->setColor(kit::TextColor::Muted);
    hint->setWordWrap(true);
    m_column->addWidget(hint);
    m_quickReactions = new QuickReactionRow(theme, body);
    // The tap only reports the slot. The emoji shown changes when a new model arrives through
    // setModel.
    connect(m_quickReactions, &QuickReactionRow::slotTapped, this, [this](int slot) {
        if (m_actions.pickQuickReaction)
            m_actions.pickQuickReaction(slot);
    });
    m_column->addWidget(m_quickReactions);

    addSection(QStringLiteral("Notifications"));
    // The second argument only completes the object name, here
    // "settings.switch.notificationsEnabled"; it is not the key the preference is stored under.
    // Passing std::nullopt keeps the row out of m_icons.
    addSwitch(SettingsSwitch::NotificationsEnabled, QStringLiteral("notificationsEnabled"),
        QStringLiteral("Enable notifications"), QStringLiteral("Show notifications for new messages"), std::nullopt);
    addSwitch(SettingsSwitch::NotificationSounds, QStringLiteral("notificationSounds"),
        QStringLiteral("Notification sounds"), QStringLiteral("Play a sound with notifications"), std::nullopt);

    addSection(QStringLiteral("Desktop"));
    addSwitch(SettingsSwitch::LaunchAtStartup, QStringLiteral("launchAtStartup"), QStringLiteral("Launch at startup"),
        QStringLiteral("Automatically start Quenli when you log in"), std::nullopt);
    addSwitch(SettingsSwitch::MinimizeToTray, QStringLiteral("minimizeToTray"),
        QStringLiteral("Minimize to tray on close"),
        QStringLiteral("Hide the window instead of quitting when you close"), std::nullopt);

    addSection(QStringLiteral("Voice"));
    addDevice(Kind::AudioInput, QStringLiteral("microphone"), QStringLiteral("Microphone"), SettingsIcon::Microphone);
    addDevice(Kind::AudioOutput, QStringLiteral("speaker"), QStringLiteral("Speaker"), SettingsIcon::Speaker);
    addDevice(Kind::VideoInput, QStringLiteral("camera"), QStringLiteral("Camera"), SettingsIcon::VideoCamera);
    addSwitch(SettingsSwitch::EchoCancellation, QStringLiteral("echoCancellation"), QStringLiteral("Echo Cancellation"),
        QStringLiteral("Prevents speakers from feeding back into mic"), SettingsIcon::SpatialAudioOff);
    addSwitch(SettingsSwitch::NoiseSuppression, QStringLiteral("noiseSuppression"), QStringLiteral("Noise Suppression"),
        QStringLiteral("Filters out background noise"), SettingsIcon::NoiseAware);
    addSwitch(SettingsSwitch::AutoGainControl, QStringLiteral("autoGainControl"), QStringLiteral("Auto Gain Control"),
        QStringLiteral("Automatically adjusts mic level"), SettingsIcon::MagicWand);
    addSwitch(SettingsSwitch::HighPassFilter, QStringLiteral("highPassFilter"), QStringLiteral("High-Pass Filter"),
        QStringLiteral("Removes low-frequency rumble and hum"), SettingsIcon::Filter);
    addSwitch(SettingsSwitch::TypingNoiseDetection, QStringLiteral("typingNoiseDetection"),
        QStringLiteral("Typing Noise Detection"), QStringLiteral("Suppresses keyboard typing sounds"),
        SettingsIcon::Keyboard);
    // The stretch of 1 gives the scrolling column whatever height the header leaves.
    outer->addWidget(m_column, 1);

    // Icons are bitmaps with the colour already drawn in, so a theme change has to render them
    // again. The frame reads the theme while painting and needs only update().
    connect(&m_theme, &config::ThemeManager::themeChanged, this, [this] {
        paintIcons();
        update();
    });
    // Runs after the sections are built, since it reaches only rows already in m_icons. The two
    // calls after it put the default values and an empty model on display until the owner supplies
    // real ones.
    paintIcons();
    showValues();
    setModel({});
}

void SettingsScreen::addSection(const QString &title)
{
    // The divider goes before a section rather than after it, so "Appearance" has none above it
    // and the last section has none below.
    if (!m_firstSection)
        m_column->addWidget(kit::settingsSectionDivider(m_theme, m_column->content()));
    m_firstSection = false;
    QWidget *header = kit::settingsSectionHeader(m_theme, title, m_column->content());
    header->setObjectName(QStringLiteral("settings.section"));
    m_column->addWidget(header);
}

kit::SwitchRow *SettingsScreen::addSwitch(SettingsSwitch which, const QString &key, const QString &title,
    const QString &subtitle, std::optional<SettingsIcon> icon)
{
    // The row's parent is the scrolling content, not the screen, so it moves with the column.
    auto *row = new kit::SwitchRow(m_theme, title, subtitle, m_column->content());
    row->setObjectName(QStringLiteral("settings.switch.") + key);
    if (icon)
        m_icons.append({ row, *icon });
    // Stores the value before calling out, so a handler that rejects the change can call setSwitch
    // and have the last word in both m_values and the row.
    connect(row, &kit::SwitchRow::toggledByUser, this, [this, which](bool on) {
        m_values.set(which, on);
        if (m_actions.switchChanged)
            m_actions.switchChanged(which, on);
    });
    m_column->addWidget(row);
    m_switches.insert(which, row);
    return row;
}

void SettingsScreen::addDevice(
    media::MediaDevice::Kind kind, const QString &key, const QString &title, SettingsIcon icon)
{
    auto *row = new kit::ChoiceRow(m_theme, title, m_column->content());
    row->setObjectName(QStringLiteral("settings.device.") + key);
    m_icons.append({ row, icon });
    connect(row, &kit::ChoiceRow::chosenByUser, this, [this, kind](const QString &value) {
        // A row works with plain strings, where empty stands for "Default"; outside the row that
        // is std::nullopt. showValues makes the reverse conversion with value_or(QString()).
        const std::optional<QString> id = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        m_values.choose(kind, id);
        if (m_actions.deviceChosen)
            m_actions.deviceChosen(kind, id);
    });
    m_column->addWidget(row);
    m_devices.insert(kind, row);
    // The title is kept because showValues needs it each time it rebuilds the list of choices.
    m_deviceTitles.insert(kind, title);
}

void SettingsScreen::paintIcons()
{
    const config::Theme &theme = m_theme.current();
    const qreal ratio = devicePixelRatioF();
    m_gear->setPixmap(gearPixmap(theme.extension.accent, ratio));
    // std::as_const keeps the range loop from detaching the shared QList. The rows are stored as
    // plain QWidget pointers, so the casts below find out which kind of row takes the pixmap.
    for (const auto &[row, icon] : std::as_const(m_icons)) {
        const QPixmap pixmap = settingsIconPixmap(icon, theme.extension.mutedForeground, kIconSide, ratio);
        if (auto *toggle = qobject_cast<kit::SwitchRow *>(row))
            toggle->setIcon(pixmap);
        else if (auto *choice = qobject_cast<kit::ChoiceRow *>(row))
            choice->setIcon(pixmap);
    }
}

void SettingsScreen::setModel(const SettingsScreenModel &model)
{
    // Replaces the whole model; a field the caller leaves at its default is shown as that default.
    m_model = model;
    m_version->setText(model.versionLabel);
    m_darkMode->setOn(model.darkMode);
    m_quickReactions->setSlots(model.quickReactions);
}

void SettingsScreen::setValues(const SettingsValues &values)
{
    // Replaces every value, so a caller that changes only some fields should start from a copy of
    // values().
    m_values = values;
    showValues();
}

void SettingsScreen::setSwitch(SettingsSwitch which, bool on)
{
    m_values.set(which, on);
    // QMap::value gives a null pointer for an unknown key, so `which` must be a switch that the
    // constructor added through addSwitch; "Dark Mode" is not among them.
    m_switches.value(which)->setOn(on);
}

void SettingsScreen::showValues()
{
    // Writes m_values into the rows and reads nothing back, so it can be repeated freely. Device
    // choices are rebuilt along with the selection, because the device list itself may have
    // changed.
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it)
        it.value()->setOn(m_values.isOn(it.key()));
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
        const media::MediaDevice::Kind kind = it.key();
        it.value()->setChoices(deviceChoicesFor(m_values.devices, kind, m_deviceTitles.value(kind)),
            m_values.chosen(kind).value_or(QString()));
    }
}

void SettingsScreen::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    kit::paintScreenFrame(p, rect(), theme, m_rounded, kSettingsHeaderHeight);
}

} // namespace quenli::ui::settings
