// The toasts against a notification server of our own on a private bus.
#include "tst_freedesktop_toasts.h"

#include "platform/linux/freedesktop_toasts.h"
#include "support/coro_test.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QProcess>
#include <QTest>

namespace {

// One Notify call as the server received it. Notify fills it by position, so the fields must keep
// this order.
struct NotifyCall {
    QString app;
    uint replaces = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// Stands in for the desktop's notification server and records what it is sent. The class info
// gives the D-Bus interface name, and the slot and signal signatures form the interface, so they
// must match the notification standard.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<NotifyCall> notified;
    QList<uint> closed;

public slots:
    // The unnamed arguments are the icon and the timeout, kept for the signature. A replaced
    // notification keeps its id; a new one gets the next, so the first is 41.
    uint Notify(const QString &app, uint replaces, const QString &, const QString &summary, const QString &body,
        const QStringList &actions, const QVariantMap &hints, int)
    {
        notified.append({ app, replaces, summary, body, actions, hints });
        return replaces ? replaces : ++m_next;
    }
    void CloseNotification(uint id) { closed.append(id); }

signals:
    void ActionInvoked(uint id, const QString &action);
    void NotificationClosed(uint id, uint reason);

private:
    uint m_next = 40;
};

} // namespace

void TestFreedesktopToasts::initTestCase()
{
    m_daemon = new QProcess(this);
    // Without forking the daemon stays our child and can be terminated later; it prints its
    // address on standard output, where it is read below.
    m_daemon->start(u"dbus-daemon"_qs, { u"--session"_qs, u"--nofork"_qs, u"--print-address=1"_qs });
    // A skip here skips the whole class.
    if (!m_daemon->waitForStarted(10000))
        QSKIP("dbus-daemon is not installed");
    QVERIFY(m_daemon->waitForReadyRead(10000));
    m_address = QString::fromUtf8(m_daemon->readLine().trimmed());
    QVERIFY(!m_address.isEmpty());
}

void TestFreedesktopToasts::cleanupTestCase()
{
    // Qt keeps named connections until told otherwise, so they are closed before their bus goes
    // away.
    QDBusConnection::disconnectFromBus(u"toast-server"_qs);
    QDBusConnection::disconnectFromBus(u"toast-client"_qs);
    if (m_daemon) {
        m_daemon->terminate();
        m_daemon->waitForFinished();
    }
}

void TestFreedesktopToasts::showReplaceClickAndRemove()
{
    QDBusConnection serverBus = QDBusConnection::connectToBus(m_address, u"toast-server"_qs);
    QVERIFY(serverBus.isConnected());
    FakeNotificationServer server;
    QVERIFY(serverBus.registerObject(u"/org/freedesktop/Notifications"_qs, &server,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    // The name is taken before the client is made, so the client finds a server.
    QVERIFY(serverBus.registerService(u"org.freedesktop.Notifications"_qs));

    quenli::platform::linuxos::FreedesktopToasts toasts(QDBusConnection::connectToBus(m_address, u"toast-client"_qs));
    QStringList clicked;
    toasts.setClickHandler([&](const QString &payload) { clicked.append(payload); });
    QVERIFY(toasts.initialize(u"Quenli"_qs, u"app.quenli"_qs, u"activator"_qs));

    toasts.show({ u"channel-7"_qs, u"ana in #general"_qs, u"<b>hi</b>"_qs, u"/tmp/a.png"_qs, u"{\"c\":7}"_qs, true });
    QVERIFY(quenli::testing::waitUntil([&] { return server.notified.size() == 1; }));
    const NotifyCall first = server.notified.first();
    QCOMPARE(first.app, u"Quenli"_qs);
    QCOMPARE(first.replaces, 0u);
    QCOMPARE(first.summary, u"ana in #general"_qs);
    QCOMPARE(first.body, u"<b>hi</b>"_qs);
    QCOMPARE(first.actions, (QStringList { u"default"_qs, u"Open"_qs }));
    QCOMPARE(first.hints.value(u"image-path"_qs).toString(), u"/tmp/a.png"_qs);
    QCOMPARE(first.hints.value(u"suppress-sound"_qs).toBool(), true);

    // A click on it carries the payload once the server's id has come back.
    emit server.ActionInvoked(99, u"default"_qs); // someone else's notification
    // The reply to Notify arrives on its own time, and until then the client cannot link 41 to the
    // toast. The click is therefore repeated until one is taken; more than one may be, so only the
    // first is compared.
    QVERIFY(quenli::testing::waitUntil([&] {
        emit server.ActionInvoked(41, u"default"_qs);
        QCoreApplication::processEvents();
        return !clicked.isEmpty();
    }));
    QCOMPARE(clicked.first(), u"{\"c\":7}"_qs);
    emit server.ActionInvoked(41, u"closed"_qs); // not the default action
    QCoreApplication::processEvents();

    // A toast with the same tag replaces the first.
    toasts.show({ u"channel-7"_qs, u"ana in #general"_qs, u"again"_qs, {}, u"{\"c\":7}"_qs, false });
    QVERIFY(quenli::testing::waitUntil([&] { return server.notified.size() == 2; }));
    // The second toast must carry the id that the server gave the first, 41.
    QCOMPARE(server.notified.last().replaces, 41u);

    toasts.remove(u"channel-7"_qs);
    toasts.remove(u"dm-unknown"_qs);
    QVERIFY(quenli::testing::waitUntil([&] { return !server.closed.isEmpty(); }));
    // Exactly one close: the unknown tag has no id and must send nothing.
    QCOMPARE(server.closed, QList<uint> { 41u });
}

void TestFreedesktopToasts::withoutABusToastsAreDropped()
{
    // No connection was opened under this name, so the object is a disconnected bus.
    quenli::platform::linuxos::FreedesktopToasts toasts(QDBusConnection(u"not-connected"_qs));
    QVERIFY(!toasts.initialize(u"Quenli"_qs, {}, {}));
    // With no bus these calls must simply return; getting to the end is the check.
    toasts.show({ u"dm-1"_qs, u"t"_qs, u"b"_qs, {}, {}, false });
    toasts.remove(u"dm-1"_qs);
}

#include "tst_freedesktop_toasts.moc"
