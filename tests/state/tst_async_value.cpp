#include "tst_async_value.h"

#include "core/errors.h"
#include "fixtures.h"
#include "state/async_value.h"
#include "state/cell.h"
#include "state/verbs.h"

#include <QTest>

#include <memory>

using namespace quenli;
using namespace quenli::state;
using namespace quenli::state::testing;
using namespace Qt::StringLiterals;

namespace {

// An extension list: opens a channel per computation, closes it at the end.
struct ExtensionList {
    FakeBackend backend;
    Cell<QString> server { u"s1"_s };
    QList<std::shared_ptr<FakeChannel>> channels;
    AsyncValue<QString> value { { &server }, [this](Scope &scope) -> QCoro::Task<QString> {
                                   auto channel = std::make_shared<FakeChannel>();
                                   channels << channel;
                                   QObject::connect(
                                       channel.get(), &FakeChannel::changed, &scope, [&scope] { scope.invalidate(); });
                                   scope.onDispose([channel] { channel->closed = true; });
                                   co_return co_await backend.fetch(server.read());
                               } };

    ExtensionList() { value.setAutoDispose(true); }
    int open() const
    {
        return std::count_if(channels.begin(), channels.end(), [](const auto &c) { return !c->closed; });
    }
};

} // namespace

void TestAsyncValue::cleanup()
{
    drain();
}

void TestAsyncValue::autoDisposeEndsOneTurnAfterLastWatcher()
{
    ExtensionList list;
    auto screen = std::make_unique<QObject>();
    watch(screen.get(), list.value, [](const Async<QString> &) {});
    list.backend.succeed(0, u"e1"_s);
    QCOMPARE(list.value.read().data, u"e1"_s);

    screen.reset();
    QCOMPARE(list.open(), 1);
    turn();
    QCOMPARE(list.open(), 0);

    // The next watcher starts afresh.
    QObject next;
    Async<QString> first;
    watch(&next, list.value, [&](const Async<QString> &state) { first = state; });
    QVERIFY(first.isLoading());
    QVERIFY(!first.hasData());
    QCOMPARE(list.backend.calls(), 2);
    list.backend.succeed(1, u"e1"_s);
}

void TestAsyncValue::rewatchWithinTheTurnKeepsIt()
{
    ExtensionList list;
    auto panel = std::make_unique<QObject>();
    watch(panel.get(), list.value, [](const Async<QString> &) {});
    list.backend.succeed(0, u"e1"_s);

    panel.reset();
    QObject header;
    watch(&header, list.value, [](const Async<QString> &) {});
    turn();
    turn();
    QCOMPARE(list.open(), 1);
    QCOMPARE(list.backend.calls(), 1);
    QCOMPARE(list.value.read().data, u"e1"_s);
}

void TestAsyncValue::invalidateDuringLoadDropsStaleResult_data()
{
    QTest::addColumn<bool>("staleFirst");
    QTest::newRow("stale completes first") << true;
    QTest::newRow("stale completes last") << false;
}

void TestAsyncValue::invalidateDuringLoadDropsStaleResult()
{
    QFETCH(bool, staleFirst);
    ExtensionList list;
    QObject screen;
    QList<Async<QString>> seen;
    watch(&screen, list.value, [&](const Async<QString> &state) { seen << state; });

    invalidate(list.value);
    QCOMPARE(list.backend.calls(), 2);
    QCOMPARE(list.open(), 1);
    if (staleFirst) {
        list.backend.succeed(0, u"stale"_s);
        QVERIFY(list.value.read().isLoading());
        list.backend.succeed(1, u"fresh"_s);
    } else {
        list.backend.succeed(1, u"fresh"_s);
        list.backend.succeed(0, u"stale"_s);
    }
    turn();
    QCOMPARE(list.value.read().data, u"fresh"_s);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.last().data, u"fresh"_s);
}

void TestAsyncValue::failurePublishesErrorAndKeepsLastData()
{
    ExtensionList list;
    QObject screen;
    QList<Async<QString>> seen;
    watch(&screen, list.value, [&](const Async<QString> &state) { seen << state; });
    list.backend.succeed(0, u"v1"_s);
    turn();

    invalidate(list.value);
    QVERIFY(list.value.read().isLoading());
    QCOMPARE(list.value.read().data, u"v1"_s);
    list.backend.fail(1, u"offline"_s);
    turn();

    const Async<QString> &state = list.value.read();
    QVERIFY(state.hasError());
    QCOMPARE(state.data, u"v1"_s);
    QVERIFY_THROWS_EXCEPTION(core::PlainError, std::rethrow_exception(state.error));
    QVERIFY(seen.last().hasError());
    QCOMPARE(seen.last().data, u"v1"_s);

    // Computed again, it clears the error.
    invalidate(list.value);
    list.backend.succeed(2, u"v2"_s);
    QCOMPARE(list.value.read().status, Async<QString>::Status::Data);
    QVERIFY(!list.value.read().error);
}

void TestAsyncValue::sourceChangeComputesAgain()
{
    ExtensionList list;
    QObject screen;
    watch(&screen, list.value, [](const Async<QString> &) {});
    list.backend.succeed(0, u"one"_s);

    list.server.set(u"s2"_s);
    QCOMPARE(list.backend.calls(), 2);
    QCOMPARE(list.backend.keyOf(1), u"s2"_s);
    QVERIFY(list.channels.at(0)->closed);
    QCOMPARE(list.open(), 1);
    QVERIFY(list.value.read().isLoading());
    QCOMPARE(list.value.read().data, u"one"_s);
    list.backend.succeed(1, u"two"_s);
    QCOMPARE(list.value.read().data, u"two"_s);
}

void TestAsyncValue::realtimeChangeInvalidatesUntilTheComputationEnds()
{
    ExtensionList list;
    auto screen = std::make_unique<QObject>();
    watch(screen.get(), list.value, [](const Async<QString> &) {});
    list.backend.succeed(0, u"one"_s);

    emit list.channels.at(0)->changed();
    QCOMPARE(list.backend.calls(), 2);
    list.backend.succeed(1, u"two"_s);

    screen.reset();
    turn();
    QCOMPARE(list.open(), 0);
    // A late event on a closed channel starts nothing.
    emit list.channels.at(1)->changed();
    drain();
    emit list.channels.at(1)->changed();
    QCOMPARE(list.backend.calls(), 2);
}
