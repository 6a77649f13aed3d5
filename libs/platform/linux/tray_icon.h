#pragma once

#include "platform/host_contract.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace quenli::platform::linuxos {

/// The tray over QSystemTrayIcon (StatusNotifierItem or XEmbed). Many Linux
/// desktops have no tray at all: then every call is logged and ignored.
class TrayIcon final : public QObject, public TrayService {
public:
    TrayIcon();
    ~TrayIcon() override;

    bool isAvailable() const override;
    bool setIcon(const QString &iconPath) override;
    void setToolTip(const QString &toolTip) override;
    void setMenu(const QList<TrayMenuItem> &items) override;
    void popUpMenu() override;
    void destroy() override;
    void addListener(TrayListener *listener) override { m_listeners.append(listener); }
    void removeListener(TrayListener *listener) override { m_listeners.removeAll(listener); }

    /// A balloon message from the tray icon, which Windows shows as a toast.
    /// False while no icon is in the tray. `clicked` runs if the user clicks it.
    bool showMessage(
        const QString &title, const QString &body, const QString &imagePath, std::function<void()> clicked);

private:
    void ensureIcon();
    template <class F> void notify(F call);

    std::unique_ptr<QMenu> m_menu; // outlives the icon that points at it
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QList<TrayListener *> m_listeners;
    std::function<void()> m_messageClicked;
};

} // namespace quenli::platform::linuxos
