#include "tst_wire_writers.h"

#include "gateway/realtime/wire_writers.h"

#include <QTest>

#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using quenli::gateway::realtime::EncodedFrame;
using quenli::gateway::realtime::WireWriters;

namespace {

// Both ends of a local stream; closed with the pair.
struct SocketPair {
    int fds[2] { -1, -1 };
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds); }
    ~SocketPair()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    SocketPair(const SocketPair &) = delete;
    SocketPair &operator=(const SocketPair &) = delete;

    QByteArray received() const
    {
        QByteArray all;
        char buffer[65536];
        for (ssize_t got; (got = ::recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            all.append(buffer, got);
        return all;
    }
};

} // namespace

void TestWireWriters::everyConnectionGetsItsFramesInOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("connections");
    QTest::newRow("caller alone") << 0 << 40;
    QTest::newRow("too few to share") << 6 << 15;
    QTest::newRow("uneven chunks") << 3 << 97;
    QTest::newRow("every thread") << 6 << 300;
}

// However the connections are shared between the threads, each gets its own
// frames once, whole and in order, and nothing meant for another.
void TestWireWriters::everyConnectionGetsItsFramesInOrder()
{
    QFETCH(int, threads);
    QFETCH(int, connections);
    WireWriters writers(threads);
    std::vector<std::unique_ptr<SocketPair>> pairs;
    std::vector<WireWriters::Write> writes;
    std::vector<QByteArray> expected;
    for (int i = 0; i < connections; ++i) {
        pairs.push_back(std::make_unique<SocketPair>());
        QVERIFY(pairs.back()->fds[0] >= 0);
        WireWriters::Write write { pairs.back()->fds[0], {} };
        QByteArray wire;
        for (int frame = 0; frame < 3; ++frame) {
            write.frames.append(EncodedFrame::of(QByteArray("to ") + QByteArray::number(i) + " frame "
                + QByteArray::number(frame) + QByteArray(i % 7 * 100, 'x')));
            wire += write.frames.constLast().wire;
        }
        writes.push_back(std::move(write));
        expected.push_back(wire);
    }
    // Twice, so that the threads also take a second round.
    for (int round = 0; round < 2; ++round) {
        for (WireWriters::Write &write : writes)
            write.framesSent = 0;
        writers.sendAll(writes);
        for (int i = 0; i < connections; ++i) {
            QCOMPARE(writes.at(size_t(i)).framesSent, 3);
            QCOMPARE(pairs.at(size_t(i))->received(), expected.at(size_t(i)));
        }
    }
}

// A connection whose buffer fills keeps the part the kernel did not take:
// the whole frames sent and the bytes of the next one add up to what arrived.
void TestWireWriters::whatTheKernelRefusesIsLeftToTheCaller()
{
    SocketPair pair;
    const int small = 4096;
    QVERIFY(::setsockopt(pair.fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small) == 0);
    WireWriters writers(6);
    WireWriters::Write write { pair.fds[0], {} };
    QByteArray wire;
    for (int frame = 0; frame < 8; ++frame) {
        write.frames.append(EncodedFrame::of(QByteArray(60'000, char('a' + frame))));
        wire += write.frames.constLast().wire;
    }
    std::vector<WireWriters::Write> writes { write };
    writers.sendAll(writes);
    const WireWriters::Write &sent = writes.front();
    QVERIFY(sent.framesSent < 8);
    qsizetype taken = sent.bytesSent;
    for (qsizetype frame = 0; frame < sent.framesSent; ++frame)
        taken += sent.frames.at(frame).wire.size();
    const QByteArray arrived = pair.received();
    QCOMPARE(arrived.size(), taken);
    QVERIFY(wire.startsWith(arrived));
}
