#pragma once

#include "platform/host_contract.h"

#include <QObject>

namespace quenli::supabase {
class BackendReachability;
}

namespace quenli::shell {

/// The online flag: true while the machine has some network connection and
/// the backend, once followed, answers (see BackendReachability for when it
/// counts as not answering). Starts online; a platform that cannot tell
/// leaves its part so.
class ConnectivityNotifier final : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityNotifier(platform::ConnectivityService *service, QObject *parent = nullptr);
    ~ConnectivityNotifier() override;

    bool isOnline() const { return m_online; }
    /// From now on the flag is also false while `backend` does not answer;
    /// it must outlive this notifier.
    void followBackend(supabase::BackendReachability &backend);

    /// Offline exactly when the list holds the no-connection kind.
    static bool onlineFor(const QList<platform::ConnectionKind> &kinds);

signals:
    void onlineChanged(bool online);

private:
    void apply(const QList<platform::ConnectionKind> &kinds);
    void update();

    platform::ConnectivityService *m_service;
    int m_token = 0;
    bool m_networkOnline = true;
    bool m_backendAnswers = true;
    bool m_online = true;
};

} // namespace quenli::shell
