#pragma once

#include "platform/host_contract.h"

#include <QList>
#include <QObject>

#include <utility>

namespace quenli::platform::linuxos {

/// Connectivity from QNetworkInformation (the Windows client's network list manager).
/// Without a back end the platform cannot tell, and callers keep their default.
class NetworkConnectivity final : public QObject, public ConnectivityService {
public:
    NetworkConnectivity();

    std::optional<QList<ConnectionKind>> connectionKinds() const override;
    int addListener(std::function<void(QList<ConnectionKind>)> listener) override;
    void removeListener(int token) override;

private:
    void publish();

    bool m_available = false;
    QList<ConnectionKind> m_last;
    QList<std::pair<int, std::function<void(QList<ConnectionKind>)>>> m_listeners;
    int m_nextToken = 0;
};

} // namespace quenli::platform::linuxos
