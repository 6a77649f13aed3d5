#include "tst_social_holders.h"

#include "core/errors.h"
#include "holders_fixture.h"
#include "social_fixture.h"
#include "state/holder.h"
#include "state/notifier.h"
#include "supabase/auth_client.h"
#include "support/text.h"

#include <QTest>

#include <memory>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::Friendship;
using models::FriendshipStatus;
using providers::FriendshipsState;

namespace {

Friendship link(const QString &id, const QString &requester, const QString &addressee, FriendshipStatus status)
{
    Friendship friendship;
    friendship.id = id;
    friendship.requesterId = requester;
    friendship.addresseeId = addressee;
    friendship.status = status;
    return friendship;
}

// "me" with one link of every kind, in a fixed order.
FriendshipsState linksOfMe()
{
    FriendshipsState state;
    state.isLoaded = true;
    state.friendships = {
        link(s(u"f1"), s(u"me"), s(u"ann"), FriendshipStatus::Accepted),
        link(s(u"f2"), s(u"bob"), s(u"me"), FriendshipStatus::Pending),
        link(s(u"f3"), s(u"me"), s(u"cat"), FriendshipStatus::Pending),
        link(s(u"f4"), s(u"dan"), s(u"me"), FriendshipStatus::Declined),
        link(s(u"f5"), s(u"me"), s(u"eve"), FriendshipStatus::Blocked),
        link(s(u"f6"), s(u"fay"), s(u"me"), FriendshipStatus::Accepted),
        link(s(u"f7"), s(u"gus"), s(u"me"), FriendshipStatus::Pending),
    };
    return state;
}

QStringList idsOf(const QList<Friendship> &friendships)
{
    QStringList ids;
    for (const Friendship &friendship : friendships)
        ids.append(friendship.id);
    return ids;
}

QString insertUser(const QString &displayName)
{
    return idOf(
        runTask(admin()
                    .from(s(u"users"))
                    .insert(object({ { s(u"username"), unique(s(u"u")) }, { s(u"display_name"), displayName } }))
                    .select(s(u"id"))
                    .single()));
}

// Hears every snapshot `holder` publishes, as it publishes it: a holder built
// on it is rebuilt at each one, where a watch hears only the last of a turn.
template <class H, class F> auto everySnapshot(H &holder, F hear)
{
    using Probe = state::Holder<state::Notifier<int>>;
    auto probe = std::make_unique<Probe>(std::initializer_list<state::Node *> { &holder }, [&holder, hear] {
        hear(holder.read());
        return std::make_unique<state::Notifier<int>>();
    });
    probe->get();
    return probe;
}

void insertLink(const QString &requester, const QString &addressee, const QString &status)
{
    runTask(admin()
                .from(s(u"friendships"))
                .insert(object(
                    { { s(u"requester_id"), requester }, { s(u"addressee_id"), addressee }, { s(u"status"), status } }))
                .execute());
}

} // namespace

TestSocialHolders::TestSocialHolders() = default;
TestSocialHolders::~TestSocialHolders() = default;

void TestSocialHolders::initTestCase()
{
    try {
        m_ann = std::make_unique<Account>(s(u"holder"));
        m_bob = std::make_unique<Account>(s(u"pal"));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestSocialHolders::friendshipLists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("accepted, in list order") << s(u"accepted") << QStringList { s(u"f1"), s(u"f6") };
    QTest::newRow("incoming: pending to me") << s(u"incoming") << QStringList { s(u"f2"), s(u"f7") };
    QTest::newRow("outgoing: pending from me") << s(u"outgoing") << QStringList { s(u"f3") };
}

void TestSocialHolders::friendshipLists()
{
    QFETCH(QString, list);
    QFETCH(QStringList, ids);
    const FriendshipsState state = linksOfMe();
    const QList<Friendship> picked = list == u"accepted" ? state.accepted()
        : list == u"incoming"                            ? state.incoming(s(u"me"))
                                                         : state.outgoing(s(u"me"));
    QCOMPARE(idsOf(picked), ids);
}

void TestSocialHolders::friendshipWithTakesFirstOfAnyStatus()
{
    FriendshipsState state = linksOfMe();
    QCOMPARE(state.friendshipWith(s(u"dan"))->id, s(u"f4"));
    QCOMPARE(state.friendshipWith(s(u"eve"))->status, FriendshipStatus::Blocked);
    QVERIFY(!state.friendshipWith(s(u"zed")));
    state.friendships.append(link(s(u"f8"), s(u"ann"), s(u"me"), FriendshipStatus::Pending));
    QCOMPARE(state.friendshipWith(s(u"ann"))->id, s(u"f1"));
}

void TestSocialHolders::changesReloadTheList()
{
    Holders ann(m_ann->client);
    Holders bob(m_bob->client);
    QVERIFY(ann.waitForUser(m_ann->userId));
    QVERIFY(bob.waitForUser(m_bob->userId));
    auto &anns = ann.social.friendshipsProvider;
    auto &bobs = bob.social.friendshipsProvider;
    QVERIFY(waitUntil([&] { return anns.read().isLoaded && bobs.read().isLoaded; }));
    QVERIFY(anns.read().friendships.isEmpty());
    try {
        runTask(anns.get().sendRequest(m_bob->username));
        QCOMPARE(idsOf(anns.get().outgoing(m_ann->userId)).size(), 1);

        runTask(bobs.get().refresh());
        QCOMPARE(bobs.read().friendships.size(), 1);
        const QString id = bobs.read().friendships.first().id;
        QCOMPARE(idsOf(bobs.get().incoming(m_bob->userId)), QStringList { id });
        runTask(bobs.get().accept(id));
        QCOMPARE(idsOf(bobs.get().accepted()), QStringList { id });

        runTask(anns.get().refresh());
        QCOMPARE(idsOf(anns.get().accepted()), QStringList { id });
        runTask(anns.get().remove(id));
        QVERIFY(anns.read().friendships.isEmpty());

        Account cat(s(u"cat"));
        runTask(anns.get().sendRequestById(cat.userId));
        Holders catHolders(cat.client);
        QVERIFY(catHolders.waitForUser(cat.userId));
        auto &cats = catHolders.social.friendshipsProvider;
        QVERIFY(waitUntil([&] { return cats.read().isLoaded; }));
        QCOMPARE(cats.read().friendships.size(), 1);
        runTask(cats.get().decline(cats.read().friendships.first().id));
        QCOMPARE(cats.read().friendships.first().status, FriendshipStatus::Declined);
        QVERIFY(cats.get().incoming(cat.userId).isEmpty());
        runTask(cats.get().remove(cats.read().friendships.first().id));
        QVERIFY(cats.read().friendships.isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
    // A refused change reloads nothing and reaches the caller.
    const quint64 before = anns.revision();
    QVERIFY_THROWS_EXCEPTION(core::PostgrestError, runTask(anns.get().sendRequest(unique(s(u"nobody")))));
    QCOMPARE(anns.revision(), before);
    QVERIFY(ann.errors.isEmpty() && bob.errors.isEmpty());
}

void TestSocialHolders::searchLeavesOutLinkedUsers()
{
    try {
        Account me(s(u"searcher"));
        const QString token = unique(s(u"find")).toLower();
        const QString stranger = insertUser(token + s(u" stranger"));
        const QString pal = insertUser(token + s(u" pal"));
        const QString asked = insertUser(token + s(u" asked"));
        const QString asking = insertUser(token + s(u" asking"));
        const QString blocked = insertUser(token + s(u" blocked"));
        const QString declined = insertUser(token + s(u" declined"));
        insertLink(me.userId, pal, s(u"accepted"));
        insertLink(me.userId, asked, s(u"pending"));
        insertLink(asking, me.userId, s(u"pending"));
        insertLink(blocked, me.userId, s(u"blocked"));
        insertLink(me.userId, declined, s(u"declined"));

        Holders h(me.client);
        QVERIFY(h.waitForUser(me.userId));
        auto &friendships = h.social.friendshipsProvider;
        QVERIFY(waitUntil([&] { return friendships.read().isLoaded; }));
        QCOMPARE(friendships.read().friendships.size(), 5);
        const QList<QJsonObject> offered = runTask(friendships.get().searchUsers(token));
        QCOMPARE(offered.size(), 1);
        QCOMPARE(idOf(offered.first()), stranger);

        const int before = me.requests;
        QVERIFY(runTask(friendships.get().searchUsers(s(u"x"))).isEmpty());
        QCOMPARE(me.requests, before);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestSocialHolders::unreadSetsAreLocal()
{
    BackendClient anonymous;
    Holders h(anonymous.client);
    QVERIFY(h.waitForUser(std::nullopt));
    auto &unread = h.social.unreadChannelsProvider;
    unread.get().markUnread(s(u"c1"));
    unread.get().markUnread(s(u"c1"));
    unread.get().markUnread(s(u"c2"));
    QCOMPARE(unread.read(), (QSet<QString> { s(u"c1"), s(u"c2") }));

    // Every mark publishes, even one that changes nothing.
    const quint64 before = unread.revision();
    unread.get().markRead(s(u"absent"));
    QVERIFY(unread.revision() != before);
    QCOMPARE(unread.read(), (QSet<QString> { s(u"c1"), s(u"c2") }));
    unread.get().markRead(s(u"c1"));
    QCOMPARE(unread.read(), QSet<QString> { s(u"c2") });

    h.social.unreadDmsProvider.get().markUnread(s(u"f1"));
    QCOMPARE(h.social.unreadDmsProvider.read(), QSet<QString> { s(u"f1") });
    QCOMPARE(anonymous.requests, 0);
}

void TestSocialHolders::activityOnlyMovesForward_data()
{
    QTest::addColumn<QString>("friendId");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<bool>("publishes");
    QTest::newRow("older") << s(u"ann") << qint64(999) << qint64(1000) << false;
    QTest::newRow("equal") << s(u"ann") << qint64(1000) << qint64(1000) << false;
    QTest::newRow("one microsecond later") << s(u"ann") << qint64(1001) << qint64(1001) << true;
    QTest::newRow("new friend") << s(u"bob") << qint64(5) << qint64(5) << true;
}

void TestSocialHolders::activityOnlyMovesForward()
{
    QFETCH(QString, friendId);
    QFETCH(qint64, time);
    QFETCH(qint64, expected);
    QFETCH(bool, publishes);

    BackendClient anonymous;
    Holders h(anonymous.client);
    auto &activity = h.social.dmLastActivityProvider;
    activity.get().updateActivity(s(u"ann"), core::UtcTime::fromMicroseconds(1000));
    const quint64 before = activity.revision();
    activity.get().updateActivity(friendId, core::UtcTime::fromMicroseconds(time));
    QCOMPARE(activity.revision() != before, publishes);
    QCOMPARE(activity.read().value(friendId).microseconds(), expected);
    QCOMPARE(activity.read().value(s(u"ann")).microseconds(), friendId == u"ann" ? expected : qint64(1000));
}

void TestSocialHolders::signedOutHoldersAreEmpty()
{
    BackendClient anonymous;
    Holders h(anonymous.client);
    QVERIFY(h.waitForUser(std::nullopt));
    QVERIFY(h.social.friendshipsProvider.read().isLoaded);
    QVERIFY(h.social.friendshipsProvider.read().friendships.isEmpty());
    try {
        runTask(h.social.friendshipsProvider.get().sendRequest(m_bob->username));
        runTask(h.social.friendshipsProvider.get().refresh());
        QVERIFY(runTask(h.social.friendshipsProvider.get().searchUsers(m_bob->username)).isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
    QVERIFY(h.social.unreadChannelsProvider.read().isEmpty());
    QVERIFY(h.social.dmLastActivityProvider.read().isEmpty());
    QVERIFY(!h.social.selectedFriendIdProvider.read());
    QCOMPARE(anonymous.requests, 0);
}

void TestSocialHolders::tokenRefreshRebuildsAndReloads()
{
    try {
        Account me(s(u"refresher"));
        runTask(admin()
                    .from(s(u"direct_messages"))
                    .insert(object({ { s(u"sender_id"), m_bob->userId }, { s(u"recipient_id"), me.userId },
                        { s(u"content"), s(u"wake up") } }))
                    .execute());
        Holders h(me.client);
        QVERIFY(h.waitForUser(me.userId));
        auto &unread = h.social.unreadDmsProvider;
        auto &friendships = h.social.friendshipsProvider;
        const auto settled = [&] { return unread.read().size() == 1 && friendships.read().isLoaded; };
        QVERIFY(waitUntil(settled));
        const auto *unreadBefore = &unread.get();
        const auto *friendshipsBefore = &friendships.get();
        // Not watches: the empty start and the load may come in one turn.
        QList<qsizetype> sizes;
        QList<bool> loaded;
        const auto sizesHeard = everySnapshot(unread, [&](const QSet<QString> &set) { sizes.append(set.size()); });
        const auto loadedHeard
            = everySnapshot(friendships, [&](const FriendshipsState &state) { loaded.append(state.isLoaded); });

        runTask(me.client.auth().setSession(me.client.auth().session()->refreshToken));
        QVERIFY(waitUntil(
            [&] { return &unread.get() != unreadBefore && &friendships.get() != friendshipsBefore && settled(); }));
        // Loaded, built anew and empty, then loaded again.
        QCOMPARE(sizes, (QList<qsizetype> { 1, 0, 1 }));
        QCOMPARE(loaded, (QList<bool> { true, false, true }));
        QVERIFY(h.errors.isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}
