/*
 * Checks that the real media engine is loaded only when something needs it, once, and away from
 * the UI thread. `Loading` supplies the load function and blocks it on a semaphore, so a test can
 * look at the state in the middle of a load and then let it go on. The function returned by the
 * load makes the engine in a second step, on the UI thread. The later tests put the same lazy
 * engine under a voice service and watch a join wait for it, or end without one.
 */
#include "tst_lazy_media.h"

#include "media/fake/fake_media_engine.h"
#include "media/fake/fake_media_hub.h"
#include "media/lazy_media_engine.h"
#include "support/coro_test.h"
#include "voice_rig.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <semaphore>

using namespace quenli;
using namespace quenli::media;
using quenli::testing::runTask;
using quenli::testing::VoiceRig;
using quenli::testing::waitUntil;

namespace {

/// The stand-in engine as the one a load makes.
class Forwarding final : public MediaEngine {
public:
    explicit Forwarding(MediaEngine &engine)
        : m_engine(engine)
    {
    }
    std::unique_ptr<MediaRoom> createRoom(RoomOptions options) override { return m_engine.createRoom(options); }
    QCoro::Task<> prepareConnection(QUrl url) override { return m_engine.prepareConnection(url); }
    QCoro::Task<QList<MediaDevice>> enumerateDevices() override { return m_engine.enumerateDevices(); }
    QCoro::Task<std::shared_ptr<LocalVideoTrack>> createScreenShareTrack(ScreenShareCaptureOptions options) override
    {
        return m_engine.createScreenShareTrack(options);
    }
    DesktopCapturer &desktopCapturer() override { return m_engine.desktopCapturer(); }
    ScreenShareLimits screenShareLimits() const override { return m_engine.screenShareLimits(); }

private:
    MediaEngine &m_engine;
};

/// A load that waits to be let go, noting where it ran and where its engine was made.
struct Loading {
    // Starts at zero, so a load stops at `acquire` until the test releases it. One release lets
    // one load through.
    std::binary_semaphore gate { 0 };
    // Written on the loading thread while the test thread polls it, hence atomic, as is the thread
    // pointer below.
    std::atomic<int> loads = 0;
    std::atomic<QThread *> loadThread = nullptr;
    QThread *makeThread = nullptr;
    bool makesEngine = true;

    // The lambdas hold `this` and a reference to `made`, so both must outlive the returned engine.
    // The tests declare them first for that reason.
    std::unique_ptr<MediaEngine> lazy(MediaEngine &made)
    {
        return std::make_unique<LazyMediaEngine>([this, &made]() -> LazyMediaEngine::Make {
            // Counted before the gate, so a test can see that a load has begun while it is still
            // blocked.
            ++loads;
            loadThread = QThread::currentThread();
            gate.acquire();
            // An empty function tells the lazy engine that the load found no engine.
            if (!makesEngine)
                return {};
            return [this, &made] {
                makeThread = QThread::currentThread();
                return std::make_unique<Forwarding>(made);
            };
        });
    }
};

// `QCoro::Task` starts running when it is called, so these two helpers begin their wait at once,
// and the test can start both before it releases the load.
QCoro::Task<> listInto(MediaEngine *engine, QList<MediaDevice> *devices)
{
    *devices = co_await engine->enumerateDevices();
}

QCoro::Task<> awaitReady(MediaEngine *engine, bool *done)
{
    co_await engine->ready();
    *done = true;
}

} // namespace

void TestLazyMedia::loadsOnceOffTheUiThreadWhenFirstNeeded()
{
    fake::FakeMediaHub hub;
    fake::FakeMediaEngine made(hub);
    made.setDevices({ { QStringLiteral("mic-1"), QStringLiteral("Desk microphone"), MediaDevice::Kind::AudioInput } });
    Loading loading;
    const std::unique_ptr<MediaEngine> engine = loading.lazy(made);
    auto &lazy = static_cast<LazyMediaEngine &>(*engine);

    // What the app does before any call loads nothing.
    runTask(engine->prepareConnection(QUrl(QStringLiteral("https://media.test"))));
    engine->desktopCapturer();
    QCOMPARE(loading.loads.load(), 0);

    QList<MediaDevice> devices;
    bool joined = false;
    auto listing = listInto(engine.get(), &devices);
    auto joining = awaitReady(engine.get(), &joined);
    QVERIFY(waitUntil([&] { return loading.loads == 1; }));
    // Gives a wrong early finish time to show before the checks that nothing is loaded or ready.
    QTest::qWait(20);
    QVERIFY(!lazy.isLoaded());
    QVERIFY(!joined);
    loading.gate.release();
    QVERIFY(waitUntil([&] { return joined && !devices.isEmpty(); }));
    // Two callers waited during the load and shared it. Asking again once it is loaded, below,
    // starts no other.
    QCOMPARE(loading.loads.load(), 1);
    // The load ran on another thread, but the engine was made on this one, to which its objects
    // then belong.
    QVERIFY(loading.loadThread.load() != QThread::currentThread());
    QCOMPARE(loading.makeThread, QThread::currentThread());
    QCOMPARE(devices.first().deviceId, QStringLiteral("mic-1"));
    runTask(engine->ready());
    QCOMPARE(loading.loads.load(), 1);
}

void TestLazyMedia::aJoinShowsConnectingUntilTheEngineHasLoaded()
{
    fake::FakeMediaHub hub;
    Loading loading;
    // The rig passes its fake engine to this function and uses the lazy engine it gets back.
    // `loading` is declared earlier because the rig's engine refers to it.
    VoiceRig rig(hub, QStringLiteral("u-ann"), VoiceRig::scaledTimings(),
        [&loading](fake::FakeMediaEngine &fake) { return loading.lazy(fake); });
    rig.transport.on(
        "POST", QStringLiteral("functions/v1/livekit-token"), 200, testing::tokenReply(rig.userId, testing::kLounge));
    auto join = rig.service->join(testing::kLounge, rig.userId, {}, QStringLiteral("Ann"), {});
    QVERIFY(waitUntil([&] { return loading.loads == 1; }));
    QTest::qWait(20);
    QVERIFY(rig.events.contains(QStringLiteral("state:connecting")));
    QVERIFY(!rig.events.contains(QStringLiteral("state:connected")));
    // The room can only come from the loaded engine, so connecting is reported before any room
    // exists.
    QVERIFY(!rig.room());
    loading.gate.release();
    runTask(std::move(join));
    VoiceRig::settle();
    QVERIFY(rig.events.contains(QStringLiteral("state:connected")));
    QVERIFY(rig.room());
}

void TestLazyMedia::withoutAnEngineAJoinEndsDisconnected()
{
    fake::FakeMediaHub hub;
    Loading loading;
    loading.makesEngine = false;
    // Released in advance, so this load passes the gate without waiting.
    loading.gate.release();
    VoiceRig rig(hub, QStringLiteral("u-ann"), VoiceRig::scaledTimings(),
        [&loading](fake::FakeMediaEngine &fake) { return loading.lazy(fake); });
    rig.joinRoom(testing::kLounge);
    QVERIFY(!rig.events.contains(QStringLiteral("state:connected")));
    QCOMPARE(rig.events.last(), QStringLiteral("state:disconnected"));
    QVERIFY(!rig.room());
    // A missing engine gives an empty device list, not an error, and the call does not wait for
    // ever.
    QVERIFY(runTask(rig.serviceEngine->enumerateDevices()).isEmpty());
}
