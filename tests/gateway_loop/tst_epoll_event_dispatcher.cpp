/*
 * Exercises the epoll dispatcher as the main thread's event loop: timers, socket notifiers,
 * wake-ups from other threads, and a TCP exchange on top of them. The dispatcher has to be
 * installed before the application object exists; initTestCase confirms that it is in use, since
 * the other cases would otherwise test Qt's default loop. In most cases runUntil turns the loop
 * until a handler has set the awaited condition. SocketPair supplies descriptors that become
 * readable on demand.
 */
#include "tst_epoll_event_dispatcher.h"

#include "gateway/epoll_event_dispatcher.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <array>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both ends of a connected local stream pair, closed on scope exit.
struct SocketPair {
    std::array<int, 2> fds { -1, -1 };
    // Non-blocking, so that a read without data returns at once instead of stalling the loop.
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds.data()); }
    ~SocketPair()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // A copy would close the same descriptors a second time.
    SocketPair(const SocketPair &) = delete;
    SocketPair &operator=(const SocketPair &) = delete;
    // Writes one byte into the opposite end, so that fds[end] becomes readable: send(0) writes to
    // fds[1] and triggers a read notifier on fds[0].
    void send(int end) const { QCOMPARE(::write(fds[size_t(1 - end)], "x", 1), 1); }
};

// Runs the loop a turn at a time until `done` holds or `timeoutMs` passes;
// whether it held. A ticking timer bounds each turn's wait.
template <class Done> bool runUntil(Done done, int timeoutMs = 5000)
{
    QTimer tick;
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Evaluated once more, so a condition met in the last turn counts even if the time ran out
    // during it.
    return done();
}

} // namespace

void TestEpollEventDispatcher::initTestCase()
{
    QVERIFY(qobject_cast<quenli::gateway::EpollEventDispatcher *>(QAbstractEventDispatcher::instance()));
}

void TestEpollEventDispatcher::timersFireAtTheirIntervals()
{
    QTimer repeating;
    repeating.setTimerType(Qt::PreciseTimer);
    int ticks = 0;
    connect(&repeating, &QTimer::timeout, this, [&] { ++ticks; });
    repeating.start(5);
    int singles = 0;
    QTimer::singleShot(20, this, [&] { ++singles; });
    // Serves only to be queried; it is stopped long before its ten seconds are up.
    QTimer far;
    far.start(10'000);
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // Some time may already have passed since the start, hence a range instead of an exact value.
    const int left = dispatcher->remainingTime(far.timerId());
    QVERIFY2(left > 9'000 && left <= 10'000, qPrintable(QString::number(left)));
    const QList<QAbstractEventDispatcher::TimerInfo> listed = dispatcher->registeredTimers(&far);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().interval, 10'000);

    QVERIFY(runUntil([&] { return ticks >= 3 && singles > 0; }));
    // Leaves time for the single shot to fire again, should it still be registered after its first
    // run.
    QTest::qWait(50);
    QCOMPARE(singles, 1);
    far.stop();
    QCOMPARE(dispatcher->remainingTime(far.timerId()), -1);
    QVERIFY(dispatcher->registeredTimers(&far).isEmpty());
}

void TestEpollEventDispatcher::timerStoppedByAnEarlierOneDoesNotFire()
{
    // All three are due on the same turn: the first stops the second and
    // deletes the third, neither of which may fire then.
    QTimer first;
    QTimer second;
    auto *third = new QTimer;
    // Turns null when the timer is deleted, which lets the last check see the deletion.
    QPointer<QTimer> thirdAlive(third);
    QStringList fired;
    for (QTimer *timer : { &first, &second, third })
        timer->setSingleShot(true);
    connect(&first, &QTimer::timeout, this, [&] {
        fired << QStringLiteral("first");
        second.stop();
        delete thirdAlive.data();
    });
    connect(&second, &QTimer::timeout, this, [&] { fired << QStringLiteral("second"); });
    connect(third, &QTimer::timeout, this, [&] { fired << QStringLiteral("third"); });
    first.start(1);
    second.start(2);
    third->start(3);
    // Sleeping processes no events, so after 20 ms the timers due at 1, 2 and 3 ms are all overdue
    // when the loop next turns.
    QThread::msleep(20);
    QVERIFY(runUntil([&] { return !fired.isEmpty(); }));
    // Gives the stopped second timer a chance to fire wrongly before the list is compared.
    QTest::qWait(20);
    QCOMPARE(fired, QStringList { QStringLiteral("first") });
    QVERIFY(!thirdAlive);
}

void TestEpollEventDispatcher::zeroTimerLeavesRoomForSockets()
{
    SocketPair pair;
    QSocketNotifier notifier(pair.fds[0], QSocketNotifier::Read);
    bool read = false;
    connect(&notifier, &QSocketNotifier::activated, this, [&] {
        char byte = 0;
        read = ::read(pair.fds[0], &byte, 1) == 1;
    });
    QTimer busy;
    int spins = 0;
    connect(&busy, &QTimer::timeout, this, [&] { ++spins; });
    // A zero interval is due again on each turn, so the loop always has a timer ready. The socket
    // must still be polled, or read stays false until runUntil gives up.
    busy.start(0);
    pair.send(0);
    QVERIFY(runUntil([&] { return read; }));
    // The other direction: serving the socket has not kept the timer from running.
    QVERIFY(spins > 0);
}

void TestEpollEventDispatcher::notifierRemovedByAnotherHandlerIsNotActivated()
{
    // Both descriptors are ready in one wait; whichever handler runs first
    // deletes the other's notifier, which must then not be activated.
    SocketPair a;
    SocketPair b;
    auto *onA = new QSocketNotifier(a.fds[0], QSocketNotifier::Read);
    auto *onB = new QSocketNotifier(b.fds[0], QSocketNotifier::Read);
    // The QPointers turn null with their notifiers, so the handlers and the cleanup at the end can
    // delete whichever is left; deleting null does nothing.
    QPointer<QSocketNotifier> aliveA(onA);
    QPointer<QSocketNotifier> aliveB(onB);
    int activations = 0;
    connect(onA, &QSocketNotifier::activated, this, [&] {
        ++activations;
        delete aliveB.data();
    });
    connect(onB, &QSocketNotifier::activated, this, [&] {
        ++activations;
        delete aliveA.data();
    });
    a.send(0);
    b.send(0);
    QVERIFY(runUntil([&] { return activations > 0; }));
    // runUntil stops after the turn in which the first handler ran, so a count of 2 would mean
    // that the deleted notifier was activated in that same turn.
    QCOMPARE(activations, 1);
    QVERIFY(!aliveA || !aliveB);
    // The survivor's descriptor stays readable: it fires again.
    QVERIFY(runUntil([&] { return activations > 1; }));
    delete aliveA.data();
    delete aliveB.data();
}

void TestEpollEventDispatcher::readAndWriteNotifiersOfOneDescriptor()
{
    SocketPair pair;
    const int fd = pair.fds[0];
    // A fresh socket has room in its send buffer and is writable at once, so this fires without
    // preparation, while a read notifier on the same descriptor stays silent until a byte arrives.
    QSocketNotifier writable(fd, QSocketNotifier::Write);
    int writes = 0;
    connect(&writable, &QSocketNotifier::activated, this, [&] {
        ++writes;
        // The descriptor stays writable, so without this the handler would run again on the
        // following turns and the count would pass 1.
        writable.setEnabled(false);
    });
    auto readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    int reads = 0;
    connect(readable.get(), &QSocketNotifier::activated, this, [&] { ++reads; });

    QVERIFY(runUntil([&] { return writes == 1; }));
    QTest::qWait(20);
    QCOMPARE(writes, 1); // switched off, the other type still watched
    QCOMPARE(reads, 0);

    pair.send(0);
    QVERIFY(runUntil([&] { return reads > 0; }));
    // The byte is never read, so the descriptor stays readable and only switching the notifier off
    // ends the activations.
    readable->setEnabled(false);
    const int readsBefore = reads;
    QTest::qWait(20);
    QCOMPARE(reads, readsBefore);

    // Watched again from nothing, the unread byte is there at once.
    readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    bool again = false;
    connect(readable.get(), &QSocketNotifier::activated, this, [&] { again = true; });
    QVERIFY(runUntil([&] { return again; }));
    // The handler switches it off again, so the count goes from 1 to exactly 2.
    writable.setEnabled(true);
    QVERIFY(runUntil([&] { return writes == 2; }));
}

void TestEpollEventDispatcher::otherThreadsWakeTheWaitingLoop()
{
    // No timer and no socket would end these waits: only the other thread.
    QEventLoop loop;
    bool called = false;
    QObject receiver;
    // The pause gives exec time to enter its wait, so that the queued call has to interrupt it.
    std::thread poster([&] {
        QThread::msleep(30);
        QMetaObject::invokeMethod(
            &receiver,
            [&] {
                called = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    // Turns a lost wake-up into a wrong exit code instead of a hang. It stays armed for the later
    // exec calls too, whose expected codes 7 and 2 differ from its 1.
    QTimer failsafe;
    failsafe.setSingleShot(true);
    connect(&failsafe, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    failsafe.start(10'000);
    QCOMPARE(loop.exec(), 0);
    poster.join();
    QVERIFY(called);

    // Here exit is called directly on the other thread, with no event posted to an object, so the
    // dispatcher has to be interrupted for the wait to end.
    std::thread quitter([&] {
        QThread::msleep(30);
        loop.exit(7);
    });
    QCOMPARE(loop.exec(), 7);
    quitter.join();

    // A deletion asked for in a turn of the loop happens in the next.
    auto *doomed = new QObject;
    QPointer<QObject> alive(doomed);
    connect(doomed, &QObject::destroyed, &loop, [&] { loop.exit(2); });
    // deleteLater runs from a handler inside exec, so the deletion belongs to this loop, and
    // destroyed then ends it with 2.
    QTimer::singleShot(0, doomed, [doomed] { doomed->deleteLater(); });
    QCOMPARE(loop.exec(), 2);
    QVERIFY(!alive);
}

void TestEpollEventDispatcher::tcpRoundTrip()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *peer = server.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, peer, [peer] {
            if (peer->readAll() == "ping")
                peer->write("pong");
        });
        // Frees the peer when its connection ends instead of when the server, its parent, is
        // destroyed.
        connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
    });
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    // waitForConnected does its own waiting without the event loop; if it returns false, runUntil
    // goes on waiting through the dispatcher.
    QVERIFY(client.waitForConnected(5000) || runUntil([&] { return client.state() == QTcpSocket::ConnectedState; }));
    client.write("ping");
    QByteArray answer;
    // Appends, because a stream may deliver the four bytes in pieces. Connecting after the write
    // misses nothing, as the reply is only noticed once the loop turns.
    connect(&client, &QTcpSocket::readyRead, this, [&] { answer += client.readAll(); });
    QVERIFY(runUntil([&] { return answer == "pong"; }));
    client.disconnectFromHost();
    QVERIFY(runUntil([&] { return client.state() == QTcpSocket::UnconnectedState; }));
}
