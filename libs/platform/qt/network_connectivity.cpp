/*
 * Translates Qt's reachability and transport medium into connection kinds and tells listeners when
 * they change. Both Qt signals lead to publish(), which computes the kinds afresh and compares
 * them with the last ones, so two signals for one change notify once if the result is the same.
 */
#include "platform/qt/network_connectivity.h"

#include "core/logging.h"

#include <QNetworkInformation>

namespace quenli::platform::qt {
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
        break;
    }
    return ConnectionKind::Other;
}

} // namespace

NetworkConnectivity::NetworkConnectivity()
{
    // instance() is null until a back end is loaded; connectionKinds() relies on this flag before
    // using it.
    m_available = QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance();
    if (!m_available) {
        qCInfo(core::lcHost) << "No network information back end; connectivity is assumed";
        return;
    }
    auto *info = QNetworkInformation::instance();
    // Remembered before connecting, so the first signal notifies only if it differs from the state
    // at start.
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
    // Local, site and online reachability all count as connected.
    default:
        return QList<ConnectionKind> { kindOf(info->transportMedium()) };
    }
}

void NetworkConnectivity::publish()
{
    const auto kinds = connectionKinds();
    // An unknown state is not announced and keeps the last kinds: Wifi, unknown, Wifi again
    // notifies nobody.
    if (!kinds || *kinds == m_last)
        return;
    m_last = *kinds;
    m_listeners.notify(m_last);
}

} // namespace quenli::platform::qt
