#pragma once

#include "platform/host_contract.h"
#include "platform/listener_list.h"

#include <QList>
#include <QObject>

namespace quenli::platform::qt {

/// Connectivity from QNetworkInformation (the Windows client's network list manager).
/// Without a back end the platform cannot tell, and callers keep their default.
class NetworkConnectivity final : public QObject, public ConnectivityService {
public:
    NetworkConnectivity();

    std::optional<QList<ConnectionKind>> connectionKinds() const override;
    int addListener(std::function<void(QList<ConnectionKind>)> listener) override
    {
        return m_listeners.add(std::move(listener));
    }
    void removeListener(int token) override { m_listeners.remove(token); }

private:
    void publish();

    bool m_available = false;
    QList<ConnectionKind> m_last;
    ListenerList<QList<ConnectionKind>> m_listeners;
};

} // namespace quenli::platform::qt
