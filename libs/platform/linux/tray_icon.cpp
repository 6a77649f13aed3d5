/*
 * Puts an icon with a menu and messages in the system tray, and passes clicks to the registered
 * listeners or to the message's own callback. The icon is created on first need but becomes
 * visible only through setIcon(), so a message before that is refused. Icon and menu are tied by a
 * plain pointer, which fixes the order in which they are replaced and destroyed.
 */
#include "platform/linux/tray_icon.h"

#include "core/logging.h"

#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace quenli::platform::linuxos {

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() = default;

bool TrayIcon::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::ensureIcon()
{
    if (m_icon)
        return;
    m_icon = std::make_unique<QSystemTrayIcon>();
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            notify([](TrayListener *l) { l->onTrayIconMouseDown(); });
        else if (reason == QSystemTrayIcon::Context)
            notify([](TrayListener *l) { l->onTrayIconRightMouseDown(); });
    });
    connect(m_icon.get(), &QSystemTrayIcon::messageClicked, this, [this] {
        if (m_messageClicked)
            m_messageClicked();
    });
}

bool TrayIcon::setIcon(const QString &iconPath)
{
    if (!QFileInfo::exists(iconPath))
        qCWarning(core::lcHost).noquote() << "Tray icon not found:" << iconPath;
    // A missing image is only logged above, but a missing tray ends the call before any icon is
    // created.
    if (!isAvailable()) {
        qCInfo(core::lcHost) << "No system tray on this desktop; the tray icon is left out";
        return false;
    }
    ensureIcon();
    m_icon->setIcon(QIcon(iconPath));
    m_icon->show();
    return true;
}

void TrayIcon::setToolTip(const QString &toolTip)
{
    ensureIcon();
    m_icon->setToolTip(toolTip);
}

void TrayIcon::setMenu(const QList<TrayMenuItem> &items)
{
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuItem &item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.label);
        action->setEnabled(item.enabled);
        // Copied, since the loop's item reference is gone by the time of a click.
        const int id = item.id;
        connect(action, &QAction::triggered, this,
            [this, id] { notify([id](TrayListener *l) { l->onTrayMenuItemClick(id); }); });
    }
    ensureIcon();
    // Handed to the icon as well, since StatusNotifierItem hosts show the menu themselves.
    m_icon->setContextMenu(menu.get());
    // Frees the previous menu only now that the icon points at the new one.
    m_menu = std::move(menu);
}

void TrayIcon::popUpMenu()
{
    if (m_menu && !m_menu->isVisible())
        m_menu->popup(QCursor::pos());
}

bool TrayIcon::showMessage(
    const QString &title, const QString &body, const QString &imagePath, std::function<void()> clicked)
{
    if (!m_icon || !m_icon->isVisible())
        return false;
    // Only one callback is kept, so a click runs that of the latest message.
    m_messageClicked = std::move(clicked);
    const QIcon image = imagePath.isEmpty() ? m_icon->icon() : QIcon(imagePath);
    m_icon->showMessage(title, body, image);
    return true;
}

void TrayIcon::destroy()
{
    if (m_icon)
        m_icon->hide();
    // The icon goes before the menu it points at.
    m_icon.reset();
    m_menu.reset();
}

template <class F> void TrayIcon::notify(F call)
{
    // Iterating over a copy lets a listener add or remove listeners during its call.
    const auto listeners = m_listeners;
    for (auto *listener : listeners)
        call(listener);
}

} // namespace quenli::platform::linuxos
