/*
 * Checks the map from message id to reactions that ReactionsNotifier holds. Reactions enter it in
 * three ways: as optimistic entries made locally, as single rows from the feed, and as loaded
 * batches answered through a gated transport. The tests pin down how these meet: a real row
 * replaces its optimistic twin, changes without effect publish nothing, and a load replaces only
 * what it covers.
 */
#include "tst_reaction_holders.h"

#include "core/errors.h"
#include "holder_fixture.h"
#include "providers/reactions_notifier.h"
#include "support/text.h"

#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::MessageReaction;
using providers::ReactionsNotifier;

namespace {

// Builds a row with a fixed table and time, so rows differ only in id, message, user and emoji.
MessageReaction reaction(const QString &id, const QString &message, const QString &user, const QString &emoji)
{
    MessageReaction r;
    r.id = id;
    r.messageId = message;
    r.messageTable = s(u"messages");
    r.userId = user;
    r.emoji = emoji;
    r.createdAt = at(0);
    return r;
}

// Gives the ids in list order. A message missing from the map also yields an empty list, so
// telling the two apart needs contains().
QStringList idsAt(const ReactionsNotifier &holder, const QString &message)
{
    QStringList ids;
    for (const MessageReaction &r : holder.state().value(message))
        ids.append(r.id);
    return ids;
}

struct Reactions {
    Reactions()
        : holder(f.service)
    {
    }
    // Runs even when a failed check leaves the slot early; f is declared first so that it outlives
    // the holder.
    ~Reactions() { holder.dispose(); }
    GatedClient f;
    ReactionsNotifier holder;
};

// This emoji lies outside the basic plane and takes two UTF-16 units, so it is a string and not a
// single QChar.
const QString kThumb = QString::fromUtf16(u"\U0001F44D");

} // namespace

void TestReactionHolders::realRowTakesThePlaceOfTheOptimisticOne()
{
    Reactions r;
    const MessageReaction optimistic
        = providers::makeOptimisticReaction(s(u"m1"), s(u"messages"), s(u"me"), kThumb, at(5));
    // The id is built from message, user and emoji, so the same reaction gets the same id each
    // time.
    QCOMPARE(optimistic.id, s(u"optimistic-m1-me-") + kThumb);
    r.holder.addReaction(reaction(s(u"r0"), s(u"m1"), s(u"bo"), kThumb));
    r.holder.addOptimistic(optimistic);
    // Another user's reaction lands between the change and the feed's row.
    r.holder.addReaction(reaction(s(u"r1"), s(u"m1"), s(u"cy"), kThumb));
    // Matches the optimistic entry by user and emoji, since the ids differ. It takes over that
    // place in the list: r0, optimistic, r1 becomes r0, r2, r1.
    r.holder.addReaction(reaction(s(u"r2"), s(u"m1"), s(u"me"), kThumb));
    QCOMPARE(idsAt(r.holder, s(u"m1")), (QStringList { s(u"r0"), s(u"r2"), s(u"r1") }));

    // The feed's delete of the toggled-off row after removeOptimistic changes nothing more.
    r.holder.removeOptimistic(s(u"m1"), s(u"me"), kThumb);
    r.holder.removeReaction(s(u"r2"), s(u"m1"));
    QCOMPARE(idsAt(r.holder, s(u"m1")), (QStringList { s(u"r0"), s(u"r1") }));
}

void TestReactionHolders::optimisticChangesPublishOnlyChanges()
{
    Reactions r;
    r.holder.addReaction(reaction(s(u"r1"), s(u"m1"), s(u"me"), kThumb));
    const auto revision = r.holder.revision();
    // The user already has this emoji on m1 through the real row r1, so no second entry is added.
    r.holder.addOptimistic(providers::makeOptimisticReaction(s(u"m1"), s(u"messages"), s(u"me"), kThumb, at(1)));
    r.holder.removeOptimistic(s(u"m2"), s(u"me"), kThumb);
    // The id r1 exists, but under m1; naming m2 must not remove it.
    r.holder.removeReaction(s(u"r1"), s(u"m2"));
    QCOMPARE(r.holder.revision(), revision);
    QCOMPARE(idsAt(r.holder, s(u"m1")), QStringList { s(u"r1") });

    r.holder.clear();
    QVERIFY(r.holder.state().isEmpty());
}

void TestReactionHolders::loadMarksEveryRequestedMessageLoaded()
{
    Reactions r;
    // An empty list of ids finishes without sending a request.
    QUENLI_RUN(r.holder.loadForMessages({}));
    QCOMPARE(r.f.transport.count(), 0);

    r.holder.addReaction(reaction(s(u"old"), s(u"m1"), s(u"me"), kThumb));
    r.holder.addReaction(reaction(s(u"keep"), s(u"m9"), s(u"me"), kThumb));
    auto load = r.holder.loadForMessages({ s(u"m1"), s(u"m2") });
    QVERIFY(r.f.transport.waitForRequests(1));
    QVERIFY2(r.f.transport.target(0).contains(u"message_id=in.(\"m1\",\"m2\")"), qPrintable(r.f.transport.target(0)));
    QJsonArray rows;
    for (const MessageReaction &row : { reaction(s(u"n1"), s(u"m1"), s(u"me"), kThumb),
             reaction(s(u"n2"), s(u"m1"), s(u"bo"), kThumb), reaction(s(u"x"), s(u"m3"), s(u"bo"), kThumb) })
        rows.append(row.toJson());
    // The answer has two rows for m1, none for m2 and one for m3, which wasn't requested. So m1
    // loses its old row, m2 gets an empty list that marks it as loaded, m3 is added, and m9 stays
    // as it was.
    r.f.transport.answerJson(0, json(rows));
    QUENLI_RUN(std::move(load));

    QCOMPARE(idsAt(r.holder, s(u"m1")), (QStringList { s(u"n1"), s(u"n2") }));
    QVERIFY(r.holder.state().contains(s(u"m2")) && r.holder.state().value(s(u"m2")).isEmpty());
    QCOMPARE(idsAt(r.holder, s(u"m3")), QStringList { s(u"x") });
    QCOMPARE(idsAt(r.holder, s(u"m9")), QStringList { s(u"keep") });
}

void TestReactionHolders::failedLoadLeavesTheMapAlone()
{
    Reactions r;
    r.holder.addReaction(reaction(s(u"r1"), s(u"m1"), s(u"me"), kThumb));
    const auto revision = r.holder.revision();
    auto load = r.holder.loadForMessages({ s(u"m1") });
    QVERIFY(r.f.transport.waitForRequests(1));
    r.f.transport.fail(0);
    QVERIFY_THROWS_EXCEPTION(core::NetworkError, runTask(std::move(load)));
    // An unchanged revision shows that nothing was published, not even a map with equal contents.
    QCOMPARE(r.holder.revision(), revision);
    QCOMPARE(idsAt(r.holder, s(u"m1")), QStringList { s(u"r1") });
}
