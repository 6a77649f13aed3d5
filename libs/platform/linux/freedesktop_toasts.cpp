/*
 * Sends toasts as asynchronous D-Bus calls and turns the service's signals back into clicks. The
 * map from tag to server id and payload ties it together: the reply to a show fills it, the next
 * show of that tag reads the id to replace, a click finds its payload by id, and a removal or a
 * close signal clears the entry. Until initialize has found a connected bus, show does nothing.
 */
#include "platform/linux/freedesktop_toasts.h"

#include "core/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quenli::platform::linuxos {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

FreedesktopToasts::FreedesktopToasts(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

FreedesktopToasts::~FreedesktopToasts() = default;

bool FreedesktopToasts::initialize(const QString &appName, const QString &, const QString &)
{
    m_appName = appName;
    // A repeated call takes over the new name but leaves the signal connections as they are.
    if (m_connected)
        return true;
    QDBusConnection &bus = m_bus;
    if (!bus.isConnected()) {
        qCInfo(core::lcHost) << "No session bus; desktop notifications are off";
        return false;
    }
    // This says that the bus is there, not that a notification service answers on it; a missing
    // service shows up as an error in the reply to each show.
    m_connected = true;
    bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    bus.connect(
        kService, kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
    return true;
}

void FreedesktopToasts::setLaunchArguments(const QStringList &arguments)
{
    // Starting from none, the last matching argument wins: "--toast-activated=chat7" yields
    // "chat7". With nothing after the "=", the payload is empty but still present, which differs
    // from no click at all.
    m_launchPayload.reset();
    for (const QString &argument : arguments) {
        if (argument.startsWith(kToastLaunchArgument))
            m_launchPayload = argument.mid(kToastLaunchArgument.size());
    }
}

void FreedesktopToasts::show(const Toast &toast)
{
    if (!m_connected)
        return;
    QVariantMap hints;
    if (!toast.imagePath.isEmpty())
        hints.insert(QStringLiteral("image-path"), toast.imagePath);
    hints.insert(QStringLiteral("suppress-sound"), toast.silent);
    // An unknown tag yields a default entry with id 0, which Notify takes as a request for a new
    // notification.
    const uint replaces = m_byTag.value(toast.tag).id;
    // The list holds pairs of key and label; the key "default" is the one onActionInvoked looks
    // for.
    const QStringList actions { QStringLiteral("default"), QStringLiteral("Open") };
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // Notify's signature fixes the order and types of these arguments. The empty string is the
    // icon, and -1 leaves the display time to the service.
    message << m_appName << replaces << QString() << toast.title << toast.body << actions << hints << -1;
    QDBusPendingCall call = m_bus.asyncCall(message);
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    // Copied because the reply arrives after show has returned, when the caller's toast may be
    // gone.
    const QString tag = toast.tag;
    const QString payload = toast.payload;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, tag, payload](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCInfo(core::lcHost).noquote() << "Notification not shown:" << reply.error().message();
            return;
        }
        m_byTag.insert(tag, { reply.value(), payload });
    });
}

void FreedesktopToasts::remove(const QString &tag)
{
    const auto it = m_byTag.constFind(tag);
    if (it == m_byTag.cend())
        return;
    QDBusMessage message
        = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CloseNotification"));
    message << it->id;
    m_bus.asyncCall(message);
    // Forgotten without waiting for the service; a close signal that follows for this id finds no
    // entry and changes nothing.
    m_byTag.erase(it);
}

void FreedesktopToasts::onActionInvoked(uint id, const QString &action)
{
    if (action != QLatin1String("default"))
        return;
    for (auto it = m_byTag.cbegin(); it != m_byTag.cend(); ++it) {
        if (it->id == id) {
            // The payload is copied and the loop left after the call, because the handler may show
            // or remove toasts, which changes the map and would invalidate the iterator.
            const QString payload = it->payload;
            if (m_onClick)
                m_onClick(payload);
            return;
        }
    }
}

void FreedesktopToasts::onNotificationClosed(uint id, uint)
{
    // Entries are keyed by tag, so an id has to be searched for. Whatever the reason for closing,
    // the entry goes, and the next toast with that tag starts again from id 0.
    for (auto it = m_byTag.begin(); it != m_byTag.end();) {
        if (it->id == id)
            it = m_byTag.erase(it);
        else
            ++it;
    }
}

} // namespace quenli::platform::linuxos
