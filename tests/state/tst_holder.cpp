/*
 * Exercises holders, the cells they depend on and the notifiers they build, against a fake backend
 * that finishes a load only when told to. A test sets a cell or adds an item, lets queued
 * deliveries run with turn() or drain(), and compares what listeners heard with the counts in a
 * Journal. Loads are numbered from zero in the order they start, so succeed(0, ...) answers the
 * first instance. The backend, zone and journal are declared before the objects that refer to
 * them, and so outlive them.
 */
#include "tst_holder.h"

#include "fixtures.h"
#include "state/cell.h"
#include "state/holder.h"
#include "state/verbs.h"

#include <QTest>

using namespace quenli;
using namespace quenli::state;
using namespace quenli::state::testing;
using namespace Qt::StringLiterals;

void TestHolder::cleanup()
{
    // Keeps work queued by one test from running during the next.
    drain();
}

void TestHolder::rebuildDisposesOldInstanceAndDropsItsLateResult()
{
    FakeBackend backend;
    core::ErrorZone zone;
    Journal journal;
    Cell<QString> server(u"s1"_s);
    // The lambda reads the cell at build time, so one builder gives key s1 first and s2 after the
    // change.
    Holder<ItemsNotifier> channels(
        { &server }, [&] { return std::make_unique<ItemsNotifier>(backend, zone, server.read(), journal); });
    QObject screen;
    QList<QStringList> seen;
    // The starting value is reported too, which is why seen begins with an empty list.
    watch(&screen, channels, [&](const QStringList &items) { seen << items; });
    QCOMPARE(backend.calls(), 1);
    // QPointers turn null on deletion. The ticker is still dereferenced right after the rebuild,
    // so a disposed instance must live until later; first is null only after drain().
    const QPointer<ItemsNotifier> first = &channels.get();
    const QPointer<QTimer> firstTicker = first->ticker();

    // The rebuild happens inside set(): the checks up to the next backend answer run without a
    // turn().
    server.set(u"s2"_s);
    QCOMPARE(journal.disposals, 1);
    QVERIFY(!firstTicker->isActive());
    QCOMPARE(channels.get().key(), u"s2"_s);
    QVERIFY(channels.read().isEmpty());
    QCOMPARE(backend.calls(), 2);
    QCOMPARE(backend.keyOf(1), u"s2"_s);

    backend.succeed(1, u"general"_s);
    // Delivers the new result before the stale one arrives, so a wrongly accepted stale result
    // would show as a third entry in seen.
    turn();
    // The old instance's load completes last and lands nowhere.
    backend.succeed(0, u"stale"_s);
    drain();
    QCOMPARE(channels.read(), QStringList { u"general"_s });
    QCOMPARE(seen, (QList<QStringList> { {}, { u"general"_s } }));
    QCOMPARE(journal.dropped, 1);
    QCOMPARE(journal.disposals, 1);
    QCOMPARE(journal.built, 2);
    QVERIFY(first.isNull());
}

void TestHolder::rebuildHappensBeforeCellListenersRun()
{
    FakeBackend backend;
    core::ErrorZone zone;
    Journal journal;
    Cell<QString> server(u"s1"_s);
    Holder<ItemsNotifier> members(
        { &server }, [&] { return std::make_unique<ItemsNotifier>(backend, zone, server.read(), journal); });
    // Builds the s1 instance now. Otherwise the listener's get() could be the first build and
    // would see s2 whatever the order.
    members.read();
    QObject dashboard;
    QStringList keysSeenByListener;
    listen(&dashboard, server, [&](const QString &, const QString &) { keysSeenByListener << members.get().key(); });

    server.set(u"s2"_s);
    QCOMPARE(keysSeenByListener, QStringList { u"s2"_s });
    backend.succeed(0, u"x"_s);
    backend.succeed(1, u"y"_s);
}

// Overrides follow both the selection and every publication of the channel list.
void TestHolder::holderOnTwoRebuiltSourcesRebuildsOncePerChange()
{
    FakeBackend backend;
    core::ErrorZone zone;
    Journal channelJournal;
    Journal overrideJournal;
    Cell<QString> server(u"s1"_s);
    Holder<ItemsNotifier> channels(
        { &server }, [&] { return std::make_unique<ItemsNotifier>(backend, zone, server.read(), channelJournal); });
    Holder<ItemsNotifier> overrides({ &server, &channels }, [&] {
        return std::make_unique<ItemsNotifier>(
            backend, zone, server.read() + u'/' + channels.read().join(u','), overrideJournal);
    });
    overrides.read();

    // Both sources change here, the cell directly and channels through its own rebuild, yet built
    // goes from 1 to 2, not 3.
    server.set(u"s2"_s);
    QCOMPARE(overrideJournal.built, 2);
    QCOMPARE(overrideJournal.keys.last(), u"s2/"_s);
    // A publication by the channel list is enough to rebuild, and the new key joins both sources:
    // s2 and general.
    channels.get().add(u"general"_s);
    QCOMPARE(overrideJournal.built, 3);
    QCOMPARE(overrideJournal.keys.last(), u"s2/general"_s);
    QCOMPARE(overrideJournal.disposals, 2);
    for (int call = 0; call < backend.calls(); ++call)
        backend.succeed(call, QString());
}

void TestHolder::keptHolderIsBuiltOnFirstUseAndStays()
{
    FakeBackend backend;
    core::ErrorZone zone;
    Journal journal;
    Holder<ItemsNotifier> cache([&] { return std::make_unique<ItemsNotifier>(backend, zone, u"me"_s, journal); });
    QCOMPARE(journal.built, 0);

    {
        QObject screen;
        watch(&screen, cache, [](const QStringList &) {});
    }
    backend.succeed(0, u"row"_s);
    drain();
    QCOMPARE(journal.built, 1);
    QCOMPARE(journal.disposals, 0);
    QCOMPARE(cache.read(), QStringList { u"row"_s });
}

void TestHolder::disposedNotifierPublishesNothing()
{
    FakeBackend backend;
    core::ErrorZone zone;
    Journal journal;
    ItemsNotifier notifier(backend, zone, u"k"_s, journal);
    QObject screen;
    int calls = 0;
    watch(&screen, notifier, [&](const QStringList &) { ++calls; });

    notifier.dispose();
    // A second dispose() changes nothing, so disposals stays at 1.
    notifier.dispose();
    notifier.add(u"late"_s);
    turn();
    QCOMPARE(journal.disposals, 1);
    QVERIFY(notifier.state().isEmpty());
    // The single call is the starting value; the late add is not heard.
    QCOMPARE(calls, 1);
    // Registered after the end, a hook runs at once.
    bool ran = false;
    notifier.onDispose([&] { ran = true; });
    QVERIFY(ran);
    backend.succeed(0, u"v"_s);
    QCOMPARE(journal.dropped, 1);
}

void TestHolder::listenHearsPreviousAndNextOncePerTurn()
{
    FakeBackend backend;
    core::ErrorZone zone;
    Journal journal;
    ItemsNotifier notifier(backend, zone, u"k"_s, journal);
    QObject screen;
    QList<QPair<QStringList, QStringList>> heard;
    // Unlike watch, listen reports no starting value.
    listen(&screen, notifier,
        [&](const QStringList &previous, const QStringList &next) { heard << qMakePair(previous, next); });
    QVERIFY(heard.isEmpty());

    // Two adds in one turn arrive as one change, from an empty list to a and b.
    notifier.add(u"a"_s);
    notifier.add(u"b"_s);
    turn();
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard.at(0).first, QStringList {});
    QCOMPARE(heard.at(0).second, (QStringList { u"a"_s, u"b"_s }));

    // The loaded value replaces the whole list, so a disappears.
    backend.succeed(0, u"b"_s);
    turn();
    QCOMPARE(heard.size(), 2);
    QCOMPARE(heard.at(1).second, QStringList { u"b"_s });
    notifier.dispose();
}
