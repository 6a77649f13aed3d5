#include "platform/linux/system_theme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace quenli::platform::linuxos {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kGtkTheme = QStringLiteral("gtk-theme");

// The portal's color-scheme values; 0 is "no preference".
constexpr uint kPreferDark = 1;
constexpr uint kPreferLight = 2;

/// The portal's Read wraps the value in a second variant.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

std::optional<bool> schemeDark(const QVariant &value)
{
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (ok && scheme == kPreferDark)
        return true;
    if (ok && scheme == kPreferLight)
        return false;
    return std::nullopt;
}

std::optional<bool> gnomeThemeDark(const QVariant &value)
{
    const QString name = value.toString();
    if (name.isEmpty())
        return std::nullopt;
    return name.endsWith(QLatin1String("-dark"), Qt::CaseInsensitive);
}

QString settingName(const QString &group, const QString &key)
{
    return group + QLatin1Char('/') + key;
}

} // namespace

SystemTheme::SystemTheme(QDBusConnection bus, const QPalette &desktop)
    : m_paletteDark(desktop.color(QPalette::Window).lightness() < 128)
    , m_dark(m_paletteDark)
{
    if (!bus.isConnected())
        return;
    // Matched by path, not by the portal's name: a name costs a round trip
    // that blocks. Taken as a message: a slot naming QDBusVariant is not
    // matched before that type was first used in the process.
    bus.connect(QString(), kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
        this, SLOT(onSettingChanged(QDBusMessage)));
    read(bus, kAppearance, kColorScheme);
    read(bus, kGnomeInterface, kGtkTheme);
}

void SystemTheme::read(QDBusConnection &bus, const QString &group, const QString &key)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    call << group << key;
    // Not awaited: a start never waits on the session bus. Without a portal,
    // or without the setting, the next source decides.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        const QDBusMessage reply = answer->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
            || m_changed.contains(settingName(group, key)))
            return;
        if (apply(group, key, unwrapped(reply.arguments().constFirst())))
            publish();
    });
}

void SystemTheme::onSettingChanged(const QDBusMessage &change)
{
    const QVariantList arguments = change.arguments();
    const QString group = arguments.value(0).toString();
    const QString key = arguments.value(1).toString();
    if (!apply(group, key, unwrapped(arguments.value(2))))
        return;
    m_changed.insert(settingName(group, key));
    publish();
}

bool SystemTheme::apply(const QString &group, const QString &key, const QVariant &value)
{
    if (group == kAppearance && key == kColorScheme)
        m_scheme = schemeDark(value);
    else if (group == kGnomeInterface && key == kGtkTheme)
        m_gnomeTheme = gnomeThemeDark(value);
    else
        return false;
    return true;
}

void SystemTheme::publish()
{
    const bool dark = m_scheme.value_or(m_gnomeTheme.value_or(m_paletteDark));
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_listeners.notify(dark);
}

} // namespace quenli::platform::linuxos
