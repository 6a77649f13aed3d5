/*
 * Runs a private dbus-daemon from a generated configuration and serves desktop settings on a bus
 * from a hash. PrivateBus has to start before connect() can give a usable connection, and such a
 * connection is what FakeSettingsPortal registers its object and service name on. Reads are then
 * answered from the stored values, while change() both stores a value and broadcasts it.
 */
#include "support/fake_desktop_portal.h"

#include <QDBusMessage>
#include <QFile>
#include <QProcess>

namespace quenli::testing {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

QString settingName(const QString &group, const QString &key)
{
    return group + QLatin1Char('/') + key;
}

} // namespace

// A step that fails leaves m_address empty, which is what started() tests. The daemon is told to
// print its address on descriptor 1, so the first line read from it is the address to connect to.
PrivateBus::PrivateBus()
{
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral(R"(<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(m_dir.filePath(QStringLiteral("bus")))
                   .toUtf8());
    file.close();
    m_daemon = new QProcess;
    m_daemon->start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (m_daemon->waitForStarted(10000) && m_daemon->waitForReadyRead(10000))
        m_address = QString::fromUtf8(m_daemon->readLine().trimmed());
}

PrivateBus::~PrivateBus()
{
    // Connections are closed while the daemon still runs; only then is it terminated and waited
    // for.
    for (const QString &name : std::as_const(m_names))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon) {
        m_daemon->terminate();
        m_daemon->waitForFinished();
        delete m_daemon;
    }
}

QDBusConnection PrivateBus::connect(const QString &name)
{
    m_names.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

FakeSettingsPortal::FakeSettingsPortal(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    // The object goes first, so whoever sees the name appear can already call it. If that fails,
    // the name is not claimed.
    m_registered
        = m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots) && m_bus.registerService(kService);
}

FakeSettingsPortal::~FakeSettingsPortal()
{
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
}

void FakeSettingsPortal::set(const QString &group, const QString &key, const QVariant &value)
{
    m_values.insert(settingName(group, key), value);
}

void FakeSettingsPortal::change(const QString &group, const QString &key, const QVariant &value)
{
    set(group, key, value);
    QDBusMessage signal = QDBusMessage::createSignal(
        kPath, QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    m_bus.send(signal);
}

QDBusVariant FakeSettingsPortal::Read(const QString &group, const QString &key)
{
    ++m_reads;
    const auto found = m_values.constFind(settingName(group, key));
    if (found == m_values.constEnd()) {
        // Once an error reply is sent, Qt D-Bus ignores the slot's return value, so the empty
        // variant below never reaches the caller.
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
        return {};
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(*found)));
}

} // namespace quenli::testing
