#pragma once

#include "platform/host_contract.h"
#include "platform/linux/tray_icon.h"

#include <QStringList>

namespace quenli::host::windows {

/// Toasts as the tray icon's balloon messages, which Windows 10 and later
/// show as toasts in the notification centre. The Windows runtime's own
/// toasts need headers Debian's mingw-w64 does not have. A balloon cannot be
/// withdrawn nor start a program that has ended; while the module shows no
/// tray icon there is nowhere to show one and it is left out.
class BalloonToasts final : public platform::ToastService {
public:
    explicit BalloonToasts(platform::linuxos::TrayIcon &tray)
        : m_tray(tray)
    {
    }

    bool initialize(const QString &appName, const QString &appId, const QString &activatorId) override;
    void show(const platform::Toast &toast) override;
    void remove(const QString &tag) override;
    void setClickHandler(std::function<void(const QString &payload)> handler) override
    {
        m_clicked = std::move(handler);
    }
    std::optional<QString> takeLaunchPayload() override { return std::exchange(m_launchPayload, std::nullopt); }

    /// The process's launch arguments, which tell whether a toast click started it.
    void setLaunchArguments(const QStringList &arguments);

private:
    platform::linuxos::TrayIcon &m_tray;
    std::function<void(const QString &)> m_clicked;
    std::optional<QString> m_launchPayload;
};

} // namespace quenli::host::windows
