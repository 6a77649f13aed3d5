#pragma once

#include "platform/host_contract.h"
#include "platform/listener_list.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <optional>

namespace quenli::platform::linuxos {

/// Connectivity from NetworkManager over the system bus: its state and the
/// type of its primary connection, read once without waiting and then
/// followed through its property changes. Until NetworkManager has answered,
/// and without it, the platform cannot tell and callers keep their default.
/// (Qt's network information loads every back end it has to pick this one.)
class NetworkManagerConnectivity final : public QObject, public ConnectivityService {
    Q_OBJECT
public:
    explicit NetworkManagerConnectivity(QDBusConnection bus = QDBusConnection::systemBus());

    std::optional<QList<ConnectionKind>> connectionKinds() const override { return m_kinds; }
    int addListener(std::function<void(QList<ConnectionKind>)> listener) override
    {
        return m_listeners.add(std::move(listener));
    }
    void removeListener(int token) override { m_listeners.remove(token); }

private slots:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &);

private:
    void apply(const QVariantMap &properties);

    std::optional<uint> m_state;
    QString m_primaryType;
    std::optional<QList<ConnectionKind>> m_kinds;
    QList<ConnectionKind> m_published;
    ListenerList<QList<ConnectionKind>> m_listeners;
};

} // namespace quenli::platform::linuxos
