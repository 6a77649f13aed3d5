// Connectivity against a NetworkManager of our own on a private bus.
#include "tst_network_manager_connectivity.h"

#include "platform/linux/network_manager_connectivity.h"
#include "support/coro_test.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

using quenli::platform::ConnectionKind;
using quenli::platform::linuxos::NetworkManagerConnectivity;
using Kinds = QList<ConnectionKind>;

namespace {

const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");

// Offers the two properties under NetworkManager's interface name; without the class info Qt would
// make up a name from the class. As the class is declared in a .cpp file, its moc output is
// included at the end.
class FakeNetworkManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State MEMBER state)
    Q_PROPERTY(QString PrimaryConnectionType MEMBER primaryType)
public:
    uint state = 0;
    QString primaryType;
};

/// Registers a fake on the server bus for the time of one test.
struct Served {
    Served(QDBusConnection bus, uint state, const QString &primaryType)
        : bus(std::move(bus))
    {
        manager.state = state;
        manager.primaryType = primaryType;
        // A plain "bus" would mean the constructor parameter, which has been moved from by now.
        registered = this->bus.registerObject(kManagerPath, &manager, QDBusConnection::ExportAllProperties);
    }
    // Taken off the bus before the manager is destroyed, which also frees the path for the next
    // test's fake.
    ~Served() { bus.unregisterObject(kManagerPath); }

    // The properties announce nothing by themselves, so the signal is built by hand. The fake's
    // own fields keep their old values: a client that read them again after "State 70" would still
    // get the state given at construction, so it has to use the values in the signal.
    void change(const QVariantMap &changed)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            kManagerPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        // The order PropertiesChanged lays down: interface, changed values, then names of
        // properties sent without a value.
        signal << kManagerInterface << changed << QStringList();
        bus.send(signal);
    }

    QDBusConnection bus;
    FakeNetworkManager manager;
    bool registered = false;
};

QDBusConnection serverBus()
{
    // Looks up the connection that initTestCase() opened under this name; it does not open one.
    return QDBusConnection(QStringLiteral("nm-server"));
}

} // namespace

void TestNetworkManagerConnectivity::initTestCase()
{
    m_daemon = new QProcess(this);
    // With --nofork the daemon stays this QProcess's own child, so terminate() reaches it. The
    // address goes to descriptor 1, standard output, where it is read below.
    m_daemon->start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (!m_daemon->waitForStarted(10000))
        QSKIP("dbus-daemon is not installed");
    QVERIFY(m_daemon->waitForReadyRead(10000));
    m_address = QString::fromUtf8(m_daemon->readLine().trimmed());
    // Server and client use separate named connections, so their messages really cross the bus.
    QDBusConnection server = QDBusConnection::connectToBus(m_address, QStringLiteral("nm-server"));
    QVERIFY(server.isConnected());
    QVERIFY(server.registerService(QStringLiteral("org.freedesktop.NetworkManager")));
}

void TestNetworkManagerConnectivity::cleanupTestCase()
{
    // Both connections are closed while the daemon still runs.
    QDBusConnection::disconnectFromBus(QStringLiteral("nm-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("nm-client"));
    if (m_daemon) {
        m_daemon->terminate();
        m_daemon->waitForFinished();
    }
}

void TestNetworkManagerConnectivity::readsStateAndPrimaryConnection_data()
{
    QTest::addColumn<uint>("state");
    QTest::addColumn<QString>("primaryType");
    QTest::addColumn<Kinds>("kinds");
    // In states 50, 60 and 70 the kind comes from the primary connection, and a type without a
    // kind of its own, such as "bridge", gives Other. States 20 and 10 give None.
    QTest::newRow("online over wi-fi") << 70u << QStringLiteral("802-11-wireless") << Kinds { ConnectionKind::Wifi };
    QTest::newRow("site over ethernet") << 60u << QStringLiteral("802-3-ethernet")
                                        << Kinds { ConnectionKind::Ethernet };
    QTest::newRow("local over a modem") << 50u << QStringLiteral("gsm") << Kinds { ConnectionKind::Mobile };
    QTest::newRow("through a vpn") << 70u << QStringLiteral("vpn") << Kinds { ConnectionKind::Vpn };
    QTest::newRow("a bridge") << 70u << QStringLiteral("bridge") << Kinds { ConnectionKind::Other };
    QTest::newRow("disconnected") << 20u << QString() << Kinds { ConnectionKind::None };
    QTest::newRow("asleep") << 10u << QString() << Kinds { ConnectionKind::None };
}

void TestNetworkManagerConnectivity::readsStateAndPrimaryConnection()
{
    QFETCH(uint, state);
    QFETCH(QString, primaryType);
    QFETCH(Kinds, kinds);
    Served served(serverBus(), state, primaryType);
    QVERIFY(served.registered);
    // For a name already in use connectToBus() returns the existing connection, so later rows
    // share the one the first row opened.
    NetworkManagerConnectivity connectivity(QDBusConnection::connectToBus(m_address, QStringLiteral("nm-client")));
    // Asked at once, it cannot tell yet: the answer comes to the listeners.
    QCOMPARE(connectivity.connectionKinds(), std::nullopt);
    QList<Kinds> heard;
    connectivity.addListener([&heard](const Kinds &now) { heard.append(now); });
    QVERIFY(quenli::testing::waitUntil([&] { return !heard.isEmpty(); }));
    // A single call with the finished answer, not one for each property read.
    QCOMPARE(heard, QList<Kinds> { kinds });
    QCOMPARE(connectivity.connectionKinds(), kinds);
}

// The first answer and the six signals after it make four calls: None, Wifi, None, Wifi. State 40,
// the repeated 20 and the unrelated property add none.
void TestNetworkManagerConnectivity::followsChangesOncePerChange()
{
    Served served(serverBus(), 20, QString());
    QVERIFY(served.registered);
    NetworkManagerConnectivity connectivity(QDBusConnection::connectToBus(m_address, QStringLiteral("nm-client")));
    QList<Kinds> heard;
    const int token = connectivity.addListener([&heard](const Kinds &now) { heard.append(now); });
    // The first answer must be in before signals are sent, or the number of calls would depend on
    // timing.
    QVERIFY(quenli::testing::waitUntil([&] { return !heard.isEmpty(); }));

    const auto state = [](uint value) { return QVariantMap { { QStringLiteral("State"), value } }; };
    served.change(state(40)); // connecting: nothing to tell
    served.change({ { QStringLiteral("State"), 70u },
        { QStringLiteral("PrimaryConnectionType"), QStringLiteral("802-11-wireless") } });
    served.change(state(20));
    served.change(state(20));
    served.change({ { QStringLiteral("ActiveConnections"), QStringList() } }); // nothing of ours
    served.change(state(70)); // the primary connection is kept from before
    // Ends the wait at four or more; the exact comparison after it then shows a call too many.
    QVERIFY(quenli::testing::waitUntil([&] { return heard.size() >= 4; }));
    QCOMPARE(heard,
        (QList<Kinds> {
            { ConnectionKind::None }, { ConnectionKind::Wifi }, { ConnectionKind::None }, { ConnectionKind::Wifi } }));

    connectivity.removeListener(token);
    served.change(state(20));
    // The kinds go on following signals without a listener. Waiting for None proves that the last
    // signal arrived, so a count still at 4 shows that the removed listener was left out.
    QVERIFY(
        quenli::testing::waitUntil([&] { return connectivity.connectionKinds() == Kinds { ConnectionKind::None }; }));
    QCOMPARE(heard.size(), 4);
}

void TestNetworkManagerConnectivity::withoutABusCannotTell()
{
    // No connection has this name, so no answer can come. std::nullopt means "cannot tell" and is
    // not the same as None, which says there is no connection.
    NetworkManagerConnectivity connectivity(QDBusConnection(QStringLiteral("not-connected")));
    QCOMPARE(connectivity.connectionKinds(), std::nullopt);
}

#include "tst_network_manager_connectivity.moc"
