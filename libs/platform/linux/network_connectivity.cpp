/*
 * Reads reachability and transport medium from Qt and reports the result as a list with one kind.
 * Both of Qt's change signals lead to publish, which reads the state afresh and calls the
 * listeners when the list differs from the last one known.
 */
#include "platform/linux/network_connectivity.h"

#include "core/logging.h"

#include <QNetworkInformation>

namespace quenli::platform::linuxos {
namespace {

ConnectionKind kindOf(QNetworkInformation::TransportMedium medium)
{
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return ConnectionKind::Ethernet;
    case QNetworkInformation::TransportMedium::Cellular:
        return ConnectionKind::Mobile;
    case QNetworkInformation::TransportMedium::WiFi:
        return ConnectionKind::Wifi;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return ConnectionKind::Bluetooth;
    case QNetworkInformation::TransportMedium::Unknown:
        // An unknown medium still counts as a connection, so it becomes Other and not None.
        break;
    }
    return ConnectionKind::Other;
}

} // namespace

NetworkConnectivity::NetworkConnectivity()
{
    // The order matters: instance() is null until a back end has been loaded.
    m_available = QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance();
    if (!m_available) {
        qCInfo(core::lcHost) << "No network information back end; connectivity is assumed";
        return;
    }
    auto *info = QNetworkInformation::instance();
    // Remembering the starting kinds keeps the first signal from announcing what already held. If
    // they are unknown now, the list stays empty and the first known state is published.
    if (auto kinds = connectionKinds())
        m_last = *kinds;
    connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkConnectivity::publish);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &NetworkConnectivity::publish);
}

std::optional<QList<ConnectionKind>> NetworkConnectivity::connectionKinds() const
{
    if (!m_available)
        return std::nullopt;
    const auto *info = QNetworkInformation::instance();
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return std::nullopt;
    case QNetworkInformation::Reachability::Disconnected:
        return QList<ConnectionKind> { ConnectionKind::None };
    // Partial reachability, such as the local network alone, also counts as connected.
    default:
        return QList<ConnectionKind> { kindOf(info->transportMedium()) };
    }
}

int NetworkConnectivity::addListener(std::function<void(QList<ConnectionKind>)> listener)
{
    // Tokens start at 1 and are not reused after a removal, so an old token cannot remove a newer
    // listener.
    m_listeners.append({ ++m_nextToken, std::move(listener) });
    return m_nextToken;
}

void NetworkConnectivity::removeListener(int token)
{
    m_listeners.removeIf([token](const auto &entry) { return entry.first == token; });
}

void NetworkConnectivity::publish()
{
    const auto kinds = connectionKinds();
    // An unknown state is not announced and leaves the last list standing. A drop from online to
    // local reach over Wi-Fi gives [Wifi] both times, so nobody is called.
    if (!kinds || *kinds == m_last)
        return;
    m_last = *kinds;
    // The loop runs over a copy, so a listener may add or remove listeners while being called; one
    // removed during the round still gets this call.
    const auto listeners = m_listeners;
    for (const auto &entry : listeners)
        entry.second(m_last);
}

} // namespace quenli::platform::linuxos
