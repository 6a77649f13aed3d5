#include "tst_wire_writers.h"

#include "gateway/realtime/wire_frame.h"
#include "gateway/realtime/wire_writers.h"

#include <QTest>

#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using quenli::gateway::realtime::EncodedFrame;
using quenli::gateway::realtime::WireOutbox;
using quenli::gateway::realtime::WireWriters;

namespace {

// Both ends of a local stream; closed with the pair.
struct SocketPair {
    int fds[2] { -1, -1 };
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds); }
    ~SocketPair()
    {
        closeSending();
        ::close(fds[1]);
    }
    SocketPair(const SocketPair &) = delete;
    SocketPair &operator=(const SocketPair &) = delete;

    void closeSending()
    {
        if (fds[0] >= 0)
            ::close(fds[0]);
        fds[0] = -1;
    }
    void shrinkSendBuffer() const
    {
        const int small = 4096;
        ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    }
    QByteArray received() const
    {
        QByteArray all;
        char buffer[65536];
        for (ssize_t got; (got = ::recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            all.append(buffer, got);
        return all;
    }
};

QByteArray frameFor(int connection, int frame, qsizetype padding)
{
    return EncodedFrame::of(QByteArray("to ") + QByteArray::number(connection) + " frame " + QByteArray::number(frame)
        + QByteArray(padding, 'x'))
        .wire;
}

} // namespace

void TestWireWriters::everyConnectionGetsItsFramesOnceAndInOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("connections");
    QTest::newRow("caller alone") << 0 << 40;
    QTest::newRow("too few to share") << 6 << 15;
    QTest::newRow("uneven shares") << 3 << 97;
    QTest::newRow("every thread") << 6 << 300;
}

// Frames are queued while the writers still send the ones before, as when
// changes follow each other: each connection gets its own once, whole and in
// order, and nothing meant for another.
void TestWireWriters::everyConnectionGetsItsFramesOnceAndInOrder()
{
    QFETCH(int, threads);
    QFETCH(int, connections);
    constexpr int kFrames = 5;
    int refusals = 0;
    WireWriters writers(threads);
    std::vector<std::unique_ptr<SocketPair>> pairs;
    std::vector<WireWriters::Box> boxes;
    std::vector<QByteArray> expected(static_cast<size_t>(connections));
    for (int i = 0; i < connections; ++i) {
        pairs.push_back(std::make_unique<SocketPair>());
        QVERIFY(pairs.back()->fds[0] >= 0);
        boxes.push_back(std::make_shared<WireOutbox>(pairs.back()->fds[0], [&] { ++refusals; }));
    }
    for (int frame = 0; frame < kFrames; ++frame) {
        std::vector<WireWriters::Box> handOver;
        for (int i = 0; i < connections; ++i) {
            const QByteArray wire = frameFor(i, frame, i % 7 * 100);
            expected[size_t(i)] += wire;
            if (boxes[size_t(i)]->queue(wire))
                handOver.push_back(boxes[size_t(i)]);
        }
        writers.start(std::move(handOver));
    }
    std::vector<QByteArray> received(static_cast<size_t>(connections));
    for (int i = 0; i < connections; ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(
            (received[size_t(i)] += pairs.at(size_t(i))->received()).size(), expected.at(size_t(i)).size(), 5000);
        QCOMPARE(received.at(size_t(i)), expected.at(size_t(i)));
        // The writer counts a frame off just after the kernel took it.
        QTRY_COMPARE(boxes.at(size_t(i))->queuedBytes(), 0);
    }
    QCOMPARE(refusals, 0);
}

// A connection whose buffer fills is handed back once, and what it still
// holds, the rest of a frame cut short first, follows what arrived: frames
// queued meanwhile included.
void TestWireWriters::whatTheKernelRefusesComesBackInOrder()
{
    SocketPair pair;
    pair.shrinkSendBuffer();
    int refusals = 0;
    WireWriters writers(6);
    auto box = std::make_shared<WireOutbox>(pair.fds[0], [&] { ++refusals; });
    QByteArray wire;
    std::vector<WireWriters::Box> handOver;
    for (int frame = 0; frame < 8; ++frame) {
        const QByteArray bytes = EncodedFrame::of(QByteArray(60'000, char('a' + frame))).wire;
        wire += bytes;
        if (box->queue(bytes))
            handOver.push_back(box);
    }
    QCOMPARE(handOver.size(), 1);
    writers.start(std::move(handOver));
    QTRY_COMPARE(refusals, 1);
    const QByteArray late = EncodedFrame::of("queued after the refusal").wire;
    wire += late;
    QVERIFY(!box->queue(late)); // still the writers' until taken back
    qsizetype sentOfFirst = 0;
    std::deque<QByteArray> left = box->take(&sentOfFirst);
    QVERIFY(!left.empty());
    QByteArray rest = left.front().mid(sentOfFirst);
    for (size_t i = 1; i < left.size(); ++i)
        rest += left.at(i);
    QCOMPARE(pair.received() + rest, wire);
    QCOMPARE(box->queuedBytes(), 0);
    QTest::qWait(20);
    QCOMPARE(refusals, 1);
}

// A connection that closes while its frames wait for a writer: nothing more
// reaches it, nor the connection that takes its descriptor's number, and the
// writer holding the box is its last owner.
void TestWireWriters::closedOutboxSendsNothingMore()
{
    bool refused = false;
    WireWriters writers(2);
    std::vector<std::unique_ptr<SocketPair>> pairs;
    std::vector<WireWriters::Box> boxes;
    std::vector<WireWriters::Box> handOver;
    for (int i = 0; i < 50; ++i) {
        pairs.push_back(std::make_unique<SocketPair>());
        pairs.back()->shrinkSendBuffer();
        boxes.push_back(std::make_shared<WireOutbox>(pairs.back()->fds[0], [&] { refused = true; }));
        for (int frame = 0; frame < 20; ++frame) {
            if (boxes.back()->queue(frameFor(i, frame, 20'000)))
                handOver.push_back(boxes.back());
        }
    }
    writers.start(std::move(handOver));
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->close();
        pairs[i]->closeSending();
    }
    boxes.clear();
    // New connections likely take the numbers the closed ones let go.
    std::vector<std::unique_ptr<SocketPair>> later;
    for (int i = 0; i < 50; ++i)
        later.push_back(std::make_unique<SocketPair>());
    QTest::qWait(50);
    for (const std::unique_ptr<SocketPair> &pair : later)
        QCOMPARE(pair->received(), QByteArray());
    // What the closed ones got before stays a prefix of their frames, and no
    // more follows.
    for (size_t i = 0; i < pairs.size(); ++i) {
        QByteArray expected;
        for (int frame = 0; frame < 20; ++frame)
            expected += frameFor(int(i), frame, 20'000);
        const QByteArray got = pairs[i]->received();
        QVERIFY(expected.startsWith(got));
        QTest::qWait(1);
        QCOMPARE(pairs[i]->received(), QByteArray());
    }
    QVERIFY(!refused);
}
