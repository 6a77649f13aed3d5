#pragma once

#include "platform/host_contract.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

#include <optional>
#include <utility>

namespace quenli::platform::linuxos {

/// Toasts through the desktop's org.freedesktop.Notifications service. A toast
/// with the tag of one still shown replaces it; the default action is a click.
/// Without a session bus or a notification service, toasts are dropped.
class FreedesktopToasts final : public QObject, public ToastService {
    Q_OBJECT
public:
    explicit FreedesktopToasts(QDBusConnection bus = QDBusConnection::sessionBus());
    ~FreedesktopToasts() override;

    bool initialize(const QString &appName, const QString &appId, const QString &activatorId) override;
    void show(const Toast &toast) override;
    void remove(const QString &tag) override;
    void setClickHandler(std::function<void(const QString &payload)> handler) override
    {
        m_onClick = std::move(handler);
    }
    std::optional<QString> takeLaunchPayload() override { return std::exchange(m_launchPayload, std::nullopt); }

    /// The process's launch arguments, which tell whether a toast click started it.
    void setLaunchArguments(const QStringList &arguments);

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Shown {
        uint id = 0;
        QString payload;
    };

    QDBusConnection m_bus;
    QString m_appName;
    bool m_connected = false;
    QHash<QString, Shown> m_byTag;
    std::function<void(const QString &)> m_onClick;
    std::optional<QString> m_launchPayload;
};

} // namespace quenli::platform::linuxos
