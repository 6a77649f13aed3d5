/*
 * Keeps a picture of NetworkManager's state and primary connection type, fed by one initial query
 * and by its change signals on the bus. Both sources end in apply, which merges the properties it
 * is given, derives the connection kinds and notifies the listeners when a known result differs
 * from the last one published.
 */
#include "platform/linux/network_manager_connectivity.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quenli::platform::linuxos {
namespace {

const QString kManagerService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kStateProperty = QStringLiteral("State");
const QString kPrimaryTypeProperty = QStringLiteral("PrimaryConnectionType");

// NetworkManager's NMState values.
constexpr uint kStateConnecting = 40;
// From this value up the machine counts as connected. Lower values mean offline, as 20 does,
// except 0 and 40, which tell nothing yet.
constexpr uint kStateConnectedLocal = 50;

ConnectionKind kindOf(const QString &connectionType)
{
    if (connectionType == QLatin1String("802-11-wireless"))
        return ConnectionKind::Wifi;
    if (connectionType == QLatin1String("802-3-ethernet"))
        return ConnectionKind::Ethernet;
    if (connectionType == QLatin1String("gsm") || connectionType == QLatin1String("cdma"))
        return ConnectionKind::Mobile;
    if (connectionType == QLatin1String("bluetooth"))
        return ConnectionKind::Bluetooth;
    if (connectionType == QLatin1String("vpn") || connectionType == QLatin1String("wireguard"))
        return ConnectionKind::Vpn;
    // An empty or unlisted type lands here, so a connected machine is still reported as connected.
    return ConnectionKind::Other;
}

} // namespace

NetworkManagerConnectivity::NetworkManagerConnectivity(QDBusConnection bus)
{
    if (!bus.isConnected())
        return;
    // Subscribed before the query is sent, so a change that happens while the answer is under way
    // is not missed.
    bus.connect(kManagerService, kManagerPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"), this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage getAll = QDBusMessage::createMethodCall(
        kManagerService, kManagerPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    getAll << kManagerInterface;
    // Not awaited: a start never waits on the system bus.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(getAll), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QVariantMap> reply = *call;
        // An error, as when NetworkManager is not running, leaves the state unset; a later signal
        // can still fill it in.
        if (!reply.isError())
            apply(reply.value());
        call->deleteLater();
    });
}

void NetworkManagerConnectivity::onPropertiesChanged(
    const QString &interface, const QVariantMap &changed, const QStringList &)
{
    // The signal names the interface whose properties changed, and the same object path can carry
    // others.
    if (interface == kManagerInterface)
        apply(changed);
}

void NetworkManagerConnectivity::apply(const QVariantMap &properties)
{
    // A change signal may carry just one of the two properties, so an absent one keeps its earlier
    // value. With the state at 70 and only the type changing from 802-3-ethernet to
    // 802-11-wireless, the result goes from [Ethernet] to [Wifi].
    if (const auto state = properties.constFind(kStateProperty); state != properties.constEnd())
        m_state = state->toUInt();
    if (const auto type = properties.constFind(kPrimaryTypeProperty); type != properties.constEnd())
        m_primaryType = type->toString();
    // Unknown, or on its way to a connection: nothing to tell yet.
    if (!m_state || *m_state == 0 || *m_state == kStateConnecting)
        m_kinds = std::nullopt;
    else if (*m_state < kStateConnectedLocal)
        m_kinds = QList<ConnectionKind> { ConnectionKind::None };
    else
        m_kinds = QList<ConnectionKind> { kindOf(m_primaryType) };
    // A passing unknown state does not touch what was published: Wi-Fi at 70, then 40, then Wi-Fi
    // at 70 again calls no listener.
    if (!m_kinds || *m_kinds == m_published)
        return;
    m_published = *m_kinds;
    m_listeners.notify(m_published);
}

} // namespace quenli::platform::linuxos
