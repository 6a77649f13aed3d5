/*
 * Tests the lists behind open conversations while loads, older pages, reloads and live messages
 * overlap. Requests wait in a gated transport and are numbered in sending order, so each test
 * decides which reply comes first and then compares the listed ids with an expected range. Rows
 * are named by channel and number, and a higher number is newer, which makes a gap, a repeat or a
 * wrong order visible in the ids. A page is full at 50 rows; a shorter one means that nothing
 * older exists.
 */
#include "tst_conversation_holders.h"

#include "core/errors.h"
#include "core/preferences.h"
#include "holder_fixture.h"
#include "providers/channel_messages_notifier.h"
#include "providers/dm_messages_notifier.h"
#include "providers/message_providers.h"
#include "providers/user_cache_notifier.h"
#include "support/text.h"

#include <QTemporaryDir>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::Message;
using providers::ChannelMessagesNotifier;
using providers::DmMessagesNotifier;

namespace {

const QString A = QStringLiteral("A");
const QString B = QStringLiteral("B");

// A channel holder on its own gated client. Members are built in the order they are declared, so
// the client must stay above the holder that uses its service; it is then also destroyed after the
// holder.
struct Channel {
    Channel()
        : holder(f.service)
    {
    }
    ~Channel() { holder.dispose(); }

    /// Loads `channel` with the page newest..oldest.
    void open(const QString &channel, int newest, int oldest)
    {
        // Taken before the load starts, so this works no matter how many requests went out
        // earlier.
        const int index = f.transport.count();
        auto task = holder.load(channel);
        QVERIFY(f.transport.waitForRequests(index + 1));
        f.transport.answerJson(index, page(channel, newest, oldest));
        runTask(std::move(task));
    }

    QStringList ids() const { return idsOf(holder.state().messages); }

    GatedClient f;
    ChannelMessagesNotifier holder;
};

// Returns false when the task succeeds. An exception of another type passes through, so it is not
// mistaken for a lost connection.
bool throwsNetworkError(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const core::NetworkError &) {
        return true;
    }
    return false;
}

} // namespace

void TestConversationHolders::loadKeepsOnlyTheLatestConversation_data()
{
    QTest::addColumn<bool>("olderPageOfA");
    QTest::addColumn<bool>("answerAFirst");
    QTest::newRow("first page of A answered first") << false << true;
    QTest::newRow("first page of A answered last") << false << false;
    QTest::newRow("older page of A answered last") << true << false;
}

// Switches from A to B while a request for A is still open. Whatever A's reply holds and whenever
// it comes, it must not touch B's list or flags.
void TestConversationHolders::loadKeepsOnlyTheLatestConversation()
{
    QFETCH(bool, olderPageOfA);
    QFETCH(bool, answerAFirst);
    Channel c;
    int requestOfA = 0;
    std::optional<QCoro::Task<>> ofA;
    if (olderPageOfA) {
        c.open(A, 99, 50);
        // Opening A used request 0, so the older page is request 1 and B's page request 2. Without
        // it, they are 0 and 1.
        requestOfA = c.f.transport.count();
        ofA = c.holder.loadMore();
        QVERIFY(c.holder.state().isLoadingMore);
    } else {
        ofA = c.holder.load(A);
    }
    QVERIFY(c.f.transport.waitForRequests(requestOfA + 1));
    auto ofB = c.holder.load(B);
    QVERIFY(c.f.transport.waitForRequests(requestOfA + 2));
    // Switching empties the list at once, so A's messages are not shown under B while its page is
    // on the way.
    QVERIFY(c.holder.state().messages.isEmpty());

    // The older page has 50 rows. Were it applied by mistake, hasMore would turn true, and the
    // last check would notice even if the ids were right.
    const QByteArray pageOfA = olderPageOfA ? page(A, 49, 0) : page(A, 2, 0);
    if (answerAFirst)
        c.f.transport.answerJson(requestOfA, pageOfA);
    c.f.transport.answerJson(requestOfA + 1, page(B, 1, 0));
    if (!answerAFirst)
        c.f.transport.answerJson(requestOfA, pageOfA);
    QUENLI_RUN(std::move(*ofA));
    QUENLI_RUN(std::move(ofB));

    QCOMPARE(c.ids(), range(B, 0, 1));
    QCOMPARE(c.holder.loadedKey(), std::optional<QString>(B));
    QVERIFY(!c.holder.state().isLoading);
    QVERIFY(!c.holder.state().isLoadingMore);
    QVERIFY(!c.holder.state().hasMore);
}

void TestConversationHolders::failedLoadStopsLoading()
{
    Channel c;
    auto task = c.holder.load(A);
    // The flag is set before load first waits, so a watcher sees it without a reply having come.
    QVERIFY(c.holder.state().isLoading);
    QVERIFY(c.f.transport.waitForRequests(1));
    c.f.transport.fail(0);
    QVERIFY(throwsNetworkError(std::move(task)));
    QVERIFY(!c.holder.state().isLoading);
    QVERIFY(c.holder.state().messages.isEmpty());
    // A failure says nothing about how much history there is, so hasMore keeps its value.
    QVERIFY(c.holder.state().hasMore);
}

// Four situations in which loadMore must send nothing: no conversation, no further pages, an empty
// list, and a page already on its way.
void TestConversationHolders::loadMoreNeedsConversationPagesAndList()
{
    {
        Channel c;
        // Nothing has been loaded yet, so there is no conversation to page through.
        QUENLI_RUN(c.holder.loadMore());
        QCOMPARE(c.f.transport.count(), 0);
    }
    {
        // 49 rows: the first page was the last.
        Channel c;
        c.open(A, 48, 0);
        QVERIFY(!c.holder.state().hasMore);
        QUENLI_RUN(c.holder.loadMore());
        QCOMPARE(c.f.transport.count(), 1);
    }
    {
        // More may exist, but there is no oldest message to page back from.
        Channel c;
        auto failed = c.holder.load(A);
        QVERIFY(c.f.transport.waitForRequests(1));
        c.f.transport.fail(0);
        QVERIFY(throwsNetworkError(std::move(failed)));
        QUENLI_RUN(c.holder.loadMore());
        QCOMPARE(c.f.transport.count(), 1);
    }
    {
        // Exactly 50: one more request finds nothing and ends paging.
        Channel c;
        c.open(A, 49, 0);
        QVERIFY(c.holder.state().hasMore);
        auto more = c.holder.loadMore();
        QVERIFY(c.f.transport.waitForRequests(2));
        // The first older page is still open, so this call returns without a request. Two at once
        // would use the same cursor and fetch the same rows.
        QUENLI_RUN(c.holder.loadMore());
        QCOMPARE(c.f.transport.count(), 2);
        c.f.transport.answerJson(1, "[]");
        QUENLI_RUN(std::move(more));
        QVERIFY(!c.holder.state().hasMore);
        QVERIFY(!c.holder.state().isLoadingMore);
        QCOMPARE(c.ids(), range(A, 0, 49));
    }
}

void TestConversationHolders::loadMorePutsOlderPageInFront()
{
    Channel c;
    c.open(A, 149, 100);
    auto more = c.holder.loadMore();
    QVERIFY(c.f.transport.waitForRequests(2));
    // The cursor is the oldest message, to the microsecond, with its id for ties.
    const QString target = c.f.transport.target(1);
    // Rows strictly older than A-100 match, and so do rows of the same microsecond with a lower
    // id. The time alone would either lose such ties or deliver them again.
    const QString cursor
        = QStringLiteral("or=(created_at.lt.\"%1\",and(created_at.eq.\"%1\",id.lt.\"A-100\"))").arg(at(100).toIso());
    QVERIFY2(target.contains(cursor), qPrintable(target));
    // The sort uses the same two columns as the cursor; otherwise the rows after the cursor would
    // not be the next ones in the list.
    QVERIFY2(target.contains(u"order=created_at.desc.nullslast,id.desc.nullslast") && target.contains(u"limit=50"),
        qPrintable(target));
    c.f.transport.answerJson(1, page(A, 99, 50));
    QUENLI_RUN(std::move(more));
    QCOMPARE(c.ids(), range(A, 50, 149));
    // The page was full, so there may be more behind it.
    QVERIFY(c.holder.state().hasMore);
}

// Covers the three ways an older page can end: it fails, it joins a list that was reloaded
// meanwhile, or it arrives too late and is dropped. isLoadingMore must be false after each, or
// paging would be blocked for good.
void TestConversationHolders::loadMoreAlwaysClearsItsFlag()
{
    Channel c;
    c.open(A, 149, 100);
    auto failing = c.holder.loadMore();
    QVERIFY(c.f.transport.waitForRequests(2));
    c.f.transport.fail(1);
    QVERIFY(throwsNetworkError(std::move(failing)));
    QVERIFY(!c.holder.state().isLoadingMore);
    QCOMPARE(c.ids(), range(A, 100, 149));

    // A soft reload that meets the held rows keeps them: the older page
    // still joins them.
    auto more = c.holder.loadMore();
    QVERIFY(c.f.transport.waitForRequests(3));
    auto reload = c.holder.softReload();
    QVERIFY(c.f.transport.waitForRequests(4));
    // Rows 101 to 149 are already held, so the reload only adds A-150 and A-100 stays the oldest.
    // The older page, asked for below A-100, therefore still fits.
    c.f.transport.answerJson(3, page(A, 150, 101));
    QUENLI_RUN(std::move(reload));
    c.f.transport.answerJson(2, page(A, 99, 50));
    QUENLI_RUN(std::move(more));
    QVERIFY(!c.holder.state().isLoadingMore);
    QCOMPARE(c.ids(), range(A, 50, 150));

    // One that replaces the list meanwhile makes the older page stale.
    auto stale = c.holder.loadMore();
    QVERIFY(c.f.transport.waitForRequests(5));
    auto replacing = c.holder.softReload();
    QVERIFY(c.f.transport.waitForRequests(6));
    // All the conversation holds now, none of it held before.
    c.f.transport.answerJson(5, page(A, 300, 260));
    // The page has 41 rows, fewer than a full one, so the reload knows it has everything and does
    // not read further back.
    QUENLI_RUN(std::move(replacing));
    c.f.transport.answerJson(4, page(A, 49, 0));
    QUENLI_RUN(std::move(stale));
    QVERIFY(!c.holder.state().isLoadingMore);
    // The late page was asked for below A-50, which is no longer in the list; joining it would
    // leave a gap between A-49 and A-260.
    QCOMPARE(c.ids(), range(A, 260, 300));
}

void TestConversationHolders::messageDeliveredTwiceIsListedOnce()
{
    Channel c;
    c.open(A, 2, 0);
    // A message of another conversation must not even count as a change, or watchers would update
    // for nothing.
    const auto before = c.holder.revision();
    c.holder.addMessage(message(B, 7));
    QCOMPARE(c.holder.revision(), before);

    // A known id replaces the held row where it stands, so a repeated delivery can also bring an
    // edit.
    c.holder.addMessage(message(A, 1, s(u"edited")));
    c.holder.addMessage(message(A, 3));
    c.holder.addMessage(message(A, 3));
    QCOMPARE(c.ids(), range(A, 0, 3));
    QCOMPARE(c.holder.state().messages.at(1).content, std::optional<QString>(s(u"edited")));

    c.holder.updateMessage(message(A, 2, s(u"changed")));
    // An update for a message that is not held is ignored. Adding it would put a row into the list
    // without its neighbours.
    c.holder.updateMessage(message(A, 9));
    c.holder.removeMessage(s(u"A-0"));
    QCOMPARE(c.ids(), range(A, 1, 3));
    // With A-0 removed, index 1 is A-2.
    QCOMPARE(c.holder.state().messages.at(1).content, std::optional<QString>(s(u"changed")));
}

// A page shows the conversation as it was when the backend read it. Messages delivered while it is
// on the way are merged in, while rows held before a reload and missing from its page are dropped.
void TestConversationHolders::messagesArrivingDuringLoadsAreKept()
{
    Channel c;
    auto load = c.holder.load(A);
    QVERIFY(c.f.transport.waitForRequests(1));
    // One row the page will hold as well, one written after it was read.
    c.holder.addMessage(message(A, 5));
    c.holder.addMessage(message(A, 6));
    c.f.transport.answerJson(0, page(A, 5, 0));
    QUENLI_RUN(std::move(load));
    // A-5 came both live and with the page and is listed once; A-6 came only live and is kept.
    QCOMPARE(c.ids(), range(A, 0, 6));

    auto reload = c.holder.softReload();
    QVERIFY(c.f.transport.waitForRequests(2));
    // Delivered after the reload began, so its absence from the page does not mean that it was
    // deleted.
    c.holder.addMessage(message(A, 7));
    // A-6 was held before the reload and its page lacks it: it is gone.
    c.f.transport.answerJson(1, page(A, 5, 1));
    QUENLI_RUN(std::move(reload));
    // The reload's five rows are fewer than a full page and so cover the whole conversation. A-0
    // is dropped for the same reason as A-6.
    QStringList expected = range(A, 1, 5);
    expected.append(s(u"A-7"));
    QCOMPARE(c.ids(), expected);
}

void TestConversationHolders::softReloadKeepsTheNewestPage()
{
    Channel c;
    // Without an open conversation there is nothing to reload, and no request is sent.
    QUENLI_RUN(c.holder.softReload());
    QCOMPARE(c.f.transport.count(), 0);

    c.open(A, 149, 100);
    // Adds the pages 99 to 50 and 49 to 0, so three requests have been used when the failing
    // reload goes out as number 3.
    for (int oldest : { 50, 0 }) {
        const int index = c.f.transport.count();
        auto more = c.holder.loadMore();
        QVERIFY(c.f.transport.waitForRequests(index + 1));
        c.f.transport.answerJson(index, page(A, oldest + 49, oldest));
        QUENLI_RUN(std::move(more));
    }
    QCOMPARE(c.ids(), range(A, 0, 149));

    auto failing = c.holder.softReload();
    QVERIFY(c.f.transport.waitForRequests(4));
    c.f.transport.fail(3);
    QVERIFY(throwsNetworkError(std::move(failing)));
    // A failed reload leaves the list as it was; the user keeps reading the older state.
    QCOMPARE(c.ids(), range(A, 0, 149));

    // The newest page meets the held rows: the older pages stay.
    auto reload = c.holder.softReload();
    QVERIFY(c.f.transport.waitForRequests(5));
    c.f.transport.answerJson(4, page(A, 149, 100));
    QUENLI_RUN(std::move(reload));
    QCOMPARE(c.ids(), range(A, 0, 149));
    // Reloading is quiet: the held list stays on screen, so no loading state is left behind.
    QVERIFY(!c.holder.state().isLoading);
}

// 120 messages came while the client was cut off: the reload reads back
// until it meets the held ones, so none of them is left out.
void TestConversationHolders::softReloadCatchesUpPageByPage()
{
    Channel c;
    c.open(A, 49, 0);
    auto reload = c.holder.softReload();
    // The first two pages lie wholly above the held A-49. The third reaches down to A-20 and
    // overlaps it, so the reload stops there.
    const QList<QPair<int, int>> pages { { 169, 120 }, { 119, 70 }, { 69, 20 } };
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // Request 0 opened the channel, so page i is request i + 1. The next one is sent only
        // after the page before it has been answered, as it needs that page's oldest row.
        QVERIFY(c.f.transport.waitForRequests(int(i) + 2));
        c.f.transport.answerJson(int(i) + 1, page(A, pages.at(i).first, pages.at(i).second));
    }
    QUENLI_RUN(std::move(reload));
    // One request to open and three to catch up; a fifth would mean that the overlap went
    // unnoticed.
    QCOMPARE(c.f.transport.count(), 4);
    QCOMPARE(c.ids(), range(A, 0, 169));
}

void TestConversationHolders::softReloadOverlappingAnOlderPage_data()
{
    QTest::addColumn<bool>("reloadStartsFirst");
    QTest::addColumn<bool>("reloadAnsweredFirst");
    QTest::newRow("older page asked first, answered first") << false << false;
    QTest::newRow("older page asked first, answered last") << false << true;
    QTest::newRow("reload asked first, older page answered first") << true << false;
    QTest::newRow("reload asked first, older page answered last") << true << true;
}

// Runs a reload and an older page at the same time, in both sending orders and both answering
// orders. The list must come out the same in all four cases.
void TestConversationHolders::softReloadOverlappingAnOlderPage()
{
    QFETCH(bool, reloadStartsFirst);
    QFETCH(bool, reloadAnsweredFirst);
    Channel c;
    c.open(A, 149, 100);
    std::optional<QCoro::Task<>> reload;
    std::optional<QCoro::Task<>> more;
    if (reloadStartsFirst)
        reload = c.holder.softReload();
    more = c.holder.loadMore();
    if (!reloadStartsFirst)
        reload = c.holder.softReload();
    QVERIFY(c.f.transport.waitForRequests(3));
    // Request 0 opened the channel, so whichever call started first has number 1.
    const int reloadRequest = reloadStartsFirst ? 1 : 2;
    const int moreRequest = reloadStartsFirst ? 2 : 1;
    // Written while both were on their way, after the reload's page was read.
    c.holder.addMessage(message(A, 151));

    if (reloadAnsweredFirst) {
        c.f.transport.answerJson(reloadRequest, page(A, 150, 101));
        QUENLI_RUN(std::move(*reload));
    }
    c.f.transport.answerJson(moreRequest, page(A, 99, 50));
    QUENLI_RUN(std::move(*more));
    if (!reloadAnsweredFirst) {
        c.f.transport.answerJson(reloadRequest, page(A, 150, 101));
        QUENLI_RUN(std::move(*reload));
    }
    // A-151 is in neither page and survives because it arrived live during the reload; A-100
    // survives because the reload's page meets the held rows at A-101.
    QCOMPARE(c.ids(), range(A, 50, 151));
    QVERIFY(!c.holder.state().isLoadingMore);

    // The next older page joins without a gap or a repeat.
    auto next = c.holder.loadMore();
    QVERIFY(c.f.transport.waitForRequests(4));
    // The oldest row is A-50 in every case, so the next page starts at A-49.
    c.f.transport.answerJson(3, page(A, 49, 0));
    QUENLI_RUN(std::move(next));
    QCOMPARE(c.ids(), range(A, 0, 151));
}

// Each published state carries a number and a description of the change, which lets a view update
// single rows instead of rebuilding. A missed or wrong description would leave the view out of
// step with the list.
void TestConversationHolders::snapshotsTellWhatChanged()
{
    using Kind = providers::ConversationChange::Kind;
    struct Seen {
        Kind kind;
        qsizetype first;
        qsizetype count;
        QStringList ids;
        bool operator==(const Seen &) const = default;
    };
    Channel c;
    QList<Seen> seen;
    quint64 sequence = c.holder.state().sequence;
    // Called after each single step: the number must have grown by exactly one, so no step
    // publishes twice or stays silent.
    auto take = [&] {
        const auto &state = c.holder.state();
        QCOMPARE(state.sequence, sequence + 1);
        sequence = state.sequence;
        seen.append({ state.change.kind, state.change.first, state.change.count, state.change.ids });
    };

    c.open(A, 149, 100);
    QCOMPARE(c.holder.state().change.kind, Kind::Reset);
    // Opening publishes states of its own, so the counting starts here.
    sequence = c.holder.state().sequence;

    auto more = c.holder.loadMore();
    // Starting an older page already publishes a state, because isLoadingMore changed while the
    // rows did not.
    take();
    QVERIFY(c.f.transport.waitForRequests(2));
    c.f.transport.answerJson(1, page(A, 99, 50));
    QUENLI_RUN(std::move(more));
    take();
    c.holder.addMessage(message(A, 150));
    take();
    c.holder.addMessage(message(A, 150, s(u"again")));
    take();
    c.holder.updateMessage(message(A, 60, s(u"edited")));
    take();
    c.holder.removeMessage(s(u"A-55"));
    take();
    c.holder.removeMessage(s(u"A-55"));
    // Removing a message that is already gone still publishes a state, described as unchanged.
    take();

    // Positions refer to the list at that step. After the older page it runs from A-50 to A-149,
    // so A-150 is added at index 100, A-60 is at 10 and A-55 at 5.
    const QList<Seen> expected {
        { Kind::Unchanged, 0, 0, {} },
        { Kind::PrependedPage, 0, 50, range(A, 50, 99) },
        { Kind::Appended, 100, 1, { s(u"A-150") } },
        { Kind::Replaced, 100, 1, { s(u"A-150") } },
        { Kind::Replaced, 10, 1, { s(u"A-60") } },
        { Kind::Removed, 5, 1, { s(u"A-55") } },
        { Kind::Unchanged, 0, 0, {} },
    };
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(seen.at(i) == expected.at(i), qPrintable(QString::number(i)));
    QCOMPARE(seen.size(), expected.size());

    auto reload = c.holder.softReload();
    QVERIFY(c.f.transport.waitForRequests(3));
    c.f.transport.answerJson(2, page(A, 150, 101));
    QUENLI_RUN(std::move(reload));
    QCOMPARE(c.holder.state().change.kind, Kind::Reset);
    // One step only: the reload publishes its result and no loading state before it. It is a
    // reset, so a view has to read the list anew.
    QCOMPARE(c.holder.state().sequence, sequence + 1);
}

void TestConversationHolders::keptSnapshotsNeverChange()
{
    // Changes go into the held list in place when nobody else holds it; a
    // snapshot a watcher kept must still read as it was published.
    Channel c;
    c.open(A, 149, 100);
    // QList shares its data between copies until one of them is written to. Holding this copy
    // forces the next change to work on separate data.
    const QList<Message> opened = c.holder.state().messages;
    c.holder.addMessage(message(A, 150));
    c.holder.updateMessage(message(A, 120, s(u"edited")));
    // A second copy, taken between changes, so that the removal and the older page are also tested
    // against a held snapshot.
    const QList<Message> changed = c.holder.state().messages;
    c.holder.removeMessage(s(u"A-150"));
    auto more = c.holder.loadMore();
    QVERIFY(c.f.transport.waitForRequests(2));
    c.f.transport.answerJson(1, page(A, 99, 50));
    QUENLI_RUN(std::move(more));

    QCOMPARE(idsOf(opened), range(A, 100, 149));
    // Index 20 is A-120, which was edited after this copy was taken.
    QCOMPARE(opened.at(20).content, std::optional<QString>(s(u"hi")));
    QStringList withNewest = range(A, 100, 149);
    withNewest.append(s(u"A-150"));
    QCOMPARE(idsOf(changed), withNewest);
    QCOMPARE(changed.at(20).content, std::optional<QString>(s(u"edited")));
    QCOMPARE(c.ids(), range(A, 50, 149));
}

void TestConversationHolders::directMessagesUseTheQuotedPair()
{
    GatedClient f;
    DmMessagesNotifier holder(f.service);
    // An id from the preferences must not widen the filter.
    const QString hostile = s(u"f\",sender_id.neq.\"x");
    auto load = holder.load(s(u"me"), hostile);
    QVERIFY(f.transport.waitForRequests(1));
    const QString target = f.transport.target(0);
    // Each quote inside the id is escaped with a backslash, so its comma and its condition stay
    // part of one quoted value. The pair appears in both directions, as either person may have
    // sent a message.
    const QString pair = s(u"or=(and(sender_id.eq.\"me\",recipient_id.eq.\"f\\\",sender_id.neq.\\\"x\"),"
                           u"and(sender_id.eq.\"f\\\",sender_id.neq.\\\"x\",recipient_id.eq.\"me\"))");
    QVERIFY2(target.contains(pair), qPrintable(target));
    f.transport.answerJson(0, "[]");
    QUENLI_RUN(std::move(load));
    QCOMPARE(holder.loadedKey()->friendId, hostile);

    QJsonObject row;
    row.insert(u"id", s(u"d1"));
    row.insert(u"sender_id", s(u"me"));
    row.insert(u"recipient_id", hostile);
    row.insert(u"created_at", at(1).toIso());
    // The holder compares sender and recipient with the open pair as plain text, so the odd id
    // matches itself and the message is accepted.
    holder.addMessage(models::DirectMessage::fromJson(row));
    QCOMPARE(idsOf(holder.state().messages), QStringList { s(u"d1") });
    holder.dispose();
}

// Follows one older page through the connected providers: messages first, then their authors, then
// their reactions. Each request is answered before the next is awaited, so the indexes 1, 2 and 3
// also fix that order.
void TestConversationHolders::olderPagesFetchAuthorsAndReactions()
{
    GatedClient f;
    QTemporaryDir dir;
    core::Preferences preferences(dir.filePath(s(u"preferences.json")));
    state::Holder<providers::UserCacheNotifier> users(
        [&] { return std::make_unique<providers::UserCacheNotifier>(f.client); });
    providers::MessageProviders p(f.client, preferences, users);
    ChannelMessagesNotifier &holder = p.channelMessagesProvider.get();

    // The first page leads to no further request here, which is why the older page is request 1.
    auto load = holder.load(A);
    QVERIFY(f.transport.waitForRequests(1));
    f.transport.answerJson(0, page(A, 149, 100));
    QUENLI_RUN(std::move(load));

    auto more = holder.loadMore();
    QVERIFY(f.transport.waitForRequests(2));
    f.transport.answerJson(1, page(A, 99, 50));
    QVERIFY(f.transport.waitForRequests(3));
    QVERIFY2(f.transport.target(2).startsWith(u"/rest/v1/users?"), qPrintable(f.transport.target(2)));
    QJsonArray authors;
    // messageRow gives message n the author u(n % 3), so the 50 rows have only three authors
    // between them.
    for (int n = 0; n < 3; ++n) {
        QJsonObject user;
        user.insert(u"id", QStringLiteral("u%1").arg(n));
        user.insert(u"username", QStringLiteral("user%1").arg(n));
        user.insert(u"created_at", at(0).toIso());
        authors.append(user);
    }
    // Each author is asked for once, although each wrote many of the messages.
    QVERIFY2(f.transport.target(2).contains(u"id=in.(\"u0\",\"u1\",\"u2\")"), qPrintable(f.transport.target(2)));
    f.transport.answerJson(2, json(authors));
    QVERIFY(f.transport.waitForRequests(4));
    const QString reactionsTarget = f.transport.target(3);
    // Only the messages of the new page are asked for. A-100 was held before, so its presence
    // would mean that the whole list is fetched again with every page.
    QVERIFY2(reactionsTarget.startsWith(u"/rest/v1/message_reactions?") && reactionsTarget.contains(u"\"A-50\"")
            && reactionsTarget.contains(u"\"A-99\"") && !reactionsTarget.contains(u"\"A-100\""),
        qPrintable(reactionsTarget));
    QJsonObject reaction;
    reaction.insert(u"id", s(u"r1"));
    reaction.insert(u"message_id", s(u"A-60"));
    reaction.insert(u"message_table", s(u"messages"));
    reaction.insert(u"user_id", s(u"u1"));
    reaction.insert(u"emoji", s(u"x"));
    reaction.insert(u"created_at", at(0).toIso());
    f.transport.answerJson(3, json(QJsonArray { reaction }));
    QUENLI_RUN(std::move(more));

    const providers::ReactionMap &reactions = p.reactionsProvider.read();
    // Each of the 50 messages gets an entry, with or without reactions. The empty list for A-50
    // tells that it was asked about and has none.
    QCOMPARE(reactions.size(), 50);
    QCOMPARE(reactions.value(s(u"A-60")).size(), 1);
    QVERIFY(reactions.contains(s(u"A-50")) && reactions.value(s(u"A-50")).isEmpty());
    QCOMPARE(users.read()->ids(), (QStringList { s(u"u0"), s(u"u1"), s(u"u2") }));
}
