#pragma once

#include "platform/host_contract.h"

#include <QObject>

namespace quenli::shell {

/// The online flag: true while the machine has some network connection.
/// Starts online; a platform that cannot tell leaves it so.
class ConnectivityNotifier final : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityNotifier(platform::ConnectivityService *service, QObject *parent = nullptr);
    ~ConnectivityNotifier() override;

    bool isOnline() const { return m_online; }

    /// Offline exactly when the list holds the no-connection kind.
    static bool onlineFor(const QList<platform::ConnectionKind> &kinds);

signals:
    void onlineChanged(bool online);

private:
    void apply(const QList<platform::ConnectionKind> &kinds);

    platform::ConnectivityService *m_service;
    int m_token = 0;
    bool m_online = true;
};

} // namespace quenli::shell
