/*
 * Drives a PinnedMessagesNotifier over a gated transport, so each test decides when and in which
 * order requests are answered. A test starts a load, waits for its request, answers or fails it by
 * index, and then runs the task before checking the state.
 */
#include "tst_pinned_holders.h"

#include "core/errors.h"
#include "holder_fixture.h"
#include "providers/pinned_messages_notifier.h"
#include "support/text.h"

#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::Message;
using providers::PinnedMessagesNotifier;

namespace {

struct Pinned {
    Pinned()
        : holder(f.service)
    {
    }
    // A failed check returns from the slot early, so disposing here covers that path too.
    ~Pinned() { holder.dispose(); }
    // Must stay above holder, which is built on f.service and so has to be destroyed first.
    GatedClient f;
    PinnedMessagesNotifier holder;
};

} // namespace

void TestPinnedHolders::addPinnedPutsNewPinsInFrontOnce()
{
    Pinned p;
    auto load = p.holder.load(s(u"A"));
    QVERIFY(p.f.transport.waitForRequests(1));
    QVERIFY2(p.f.transport.target(0).contains(u"pinned_at=not.is.null"), qPrintable(p.f.transport.target(0)));
    p.f.transport.answerJson(0, page(s(u"A"), 5, 4));
    QUENLI_RUN(std::move(load));
    QCOMPARE(idsOf(p.holder.state().messages), (QStringList { s(u"A-5"), s(u"A-4") }));

    // A-4 is already listed, so adding it again must leave even the revision unchanged.
    const auto before = p.holder.revision();
    p.holder.addPinned(message(s(u"A"), 4));
    QCOMPARE(p.holder.revision(), before);
    // Pinned lists go by when a message was written, but a fresh pin shows first.
    p.holder.addPinned(message(s(u"A"), 1));
    QCOMPARE(idsOf(p.holder.state().messages), (QStringList { s(u"A-1"), s(u"A-5"), s(u"A-4") }));
    p.holder.removePinned(s(u"A-5"));
    QCOMPARE(idsOf(p.holder.state().messages), (QStringList { s(u"A-1"), s(u"A-4") }));
}

void TestPinnedHolders::onlyTheLatestLoadIsShown()
{
    Pinned p;
    auto first = p.holder.load(s(u"A"));
    auto second = p.holder.load(s(u"B"));
    QVERIFY(p.f.transport.waitForRequests(2));
    // Answers the second request first, so B is complete while A is still pending.
    p.f.transport.answerJson(1, page(s(u"B"), 1, 1));
    QUENLI_RUN(std::move(second));
    QVERIFY(!p.holder.state().isLoading);
    // The panel moved on: the slow answer for A must not replace B's pins.
    p.f.transport.answerJson(0, page(s(u"A"), 3, 2));
    QUENLI_RUN(std::move(first));
    QCOMPARE(idsOf(p.holder.state().messages), QStringList { s(u"B-1") });
}

void TestPinnedHolders::failedLoadStopsLoading()
{
    Pinned p;
    auto load = p.holder.load(s(u"A"));
    QVERIFY(p.holder.state().isLoading);
    QVERIFY(p.f.transport.waitForRequests(1));
    p.f.transport.fail(0);
    // The caller gets the error, yet the loading flag must still be cleared.
    QVERIFY_THROWS_EXCEPTION(core::NetworkError, runTask(std::move(load)));
    QVERIFY(!p.holder.state().isLoading);
    QVERIFY(p.holder.state().messages.isEmpty());
}
