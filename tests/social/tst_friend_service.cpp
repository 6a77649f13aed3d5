/*
 * Checks FriendService against the backend: the life of a friend request, and the user search.
 * Three accounts are signed up once and shared by the slots, which Qt Test runs in the order of
 * their declaration, so a slot must leave Ann without friendships for the next one that counts
 * them. Search targets are bare user rows written through admin(), and random tokens keep them
 * apart from rows of other tests. Exceptions are caught inside the slots and turned into test
 * failures with a readable text.
 */
#include "tst_friend_service.h"

#include "core/errors.h"
#include "services/friend_service.h"
#include "social_fixture.h"
#include "support/text.h"

#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::FriendshipStatus;
using services::FriendService;

namespace {

QStringList idsOf(const QList<QJsonObject> &rows)
{
    QStringList ids;
    for (const QJsonObject &row : rows)
        ids.append(idOf(row));
    return ids;
}

// Writes a users row through the service-key client, with no sign-up behind it, and returns its
// id. That is enough for a user who only has to be found.
QString insertUser(const QString &username, const QString &displayName)
{
    return idOf(runTask(admin()
                            .from(s(u"users"))
                            .insert(object({ { s(u"username"), username }, { s(u"display_name"), displayName } }))
                            .select(s(u"id"))
                            .single()));
}

} // namespace

TestFriendService::TestFriendService() = default;
TestFriendService::~TestFriendService() = default;

// When this slot fails, Qt Test runs none of the others, so they can use the three accounts
// without checking the pointers.
void TestFriendService::initTestCase()
{
    try {
        m_ann = std::make_unique<Account>(s(u"ann"));
        m_bob = std::make_unique<Account>(s(u"bob"));
        m_cat = std::make_unique<Account>(s(u"cat"));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestFriendService::requestAcceptDeclineRemove()
{
    FriendService ann(m_ann->client);
    FriendService bob(m_bob->client);
    FriendService cat(m_cat->client);
    try {
        const models::Friendship sent = runTask(ann.sendRequest(m_ann->userId, m_bob->username));
        QCOMPARE(sent.requesterId, m_ann->userId);
        QCOMPARE(sent.addresseeId, m_bob->userId);
        QCOMPARE(sent.status, FriendshipStatus::Pending);

        // The addressee sees the same link and accepts it.
        QList<models::Friendship> bobs = runTask(bob.fetchFriendships(m_bob->userId));
        // Exactly one holds because Bob's account is new and no earlier slot has linked him to
        // anyone.
        QCOMPARE(bobs.size(), 1);
        QCOMPARE(bobs.first().id, sent.id);
        runTask(bob.acceptRequest(sent.id));
        // Read back through Ann's client, to show that Bob's acceptance reached the requester's
        // side too.
        QCOMPARE(runTask(ann.fetchFriendships(m_ann->userId)).first().status, FriendshipStatus::Accepted);

        // Cat asks this time, which makes Ann the addressee who declines. The link is made by user
        // id instead of by name.
        const models::Friendship asked = runTask(cat.sendRequestById(m_cat->userId, m_ann->userId));
        runTask(ann.declineRequest(asked.id));
        const QList<models::Friendship> anns = runTask(ann.fetchFriendships(m_ann->userId));
        QCOMPARE(anns.size(), 2);
        // A declined link stays in the list beside the accepted one. They are told apart by id, so
        // the test assumes no order.
        for (const models::Friendship &link : anns)
            QCOMPARE(link.status, link.id == asked.id ? FriendshipStatus::Declined : FriendshipStatus::Accepted);

        // Either side may remove a link: Ann was the requester of the first and the addressee of
        // the second. The next slot also relies on her list being empty.
        runTask(ann.removeFriendship(sent.id));
        runTask(ann.removeFriendship(asked.id));
        QVERIFY(runTask(ann.fetchFriendships(m_ann->userId)).isEmpty());
        QVERIFY(runTask(bob.fetchFriendships(m_bob->userId)).isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestFriendService::requestToUnknownNameFails()
{
    FriendService ann(m_ann->client);
    try {
        runTask(ann.sendRequest(m_ann->userId, unique(s(u"nobody"))));
        QFAIL("a request to an unknown user name must fail");
    } catch (const core::PostgrestError &error) {
        // PostgREST's code for a request that wants a single row and does not get exactly one;
        // here no user has the name.
        QCOMPARE(error.code(), s(u"PGRST116"));
    }
    QVERIFY(runTask(ann.fetchFriendships(m_ann->userId)).isEmpty());
}

void TestFriendService::searchMatchesText_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");

    // Every row gets its own token in front, so only the searched one can match.
    QTest::newRow("part of the name, other case") << s(u"Moonlit Harbour") << s(u"MOONLIT HAR") << true;
    QTest::newRow("filter separators are text") << s(u"a,b.(c)") << s(u"a,b.(c") << true;
    // Unescaped, the stored name is say "hi\" and the query say "hi\, so the query ends in a lone
    // backslash.
    QTest::newRow("a quote and a backslash") << s(u"say \"hi\\\"") << s(u"say \"hi\\") << true;
    // If the comma were read as filter syntax, id.neq.0 would become a condition of its own
    // instead of text to look for.
    QTest::newRow("separators add no conditions") << s(u"plain") << s(u"x,id.neq.0") << false;
    QTest::newRow("percent is no wildcard") << s(u"aXb") << s(u"a%b") << false;
    QTest::newRow("underscore is no wildcard") << s(u"aXb") << s(u"a_b") << false;
    QTest::newRow("percent matches itself") << s(u"100% sure") << s(u"100% s") << true;
    QTest::newRow("star is no wildcard") << s(u"aXYb") << s(u"a*b") << false;
    QTest::newRow("star matches itself") << s(u"a*b") << s(u"a*b") << true;
    QTest::newRow("regex signs are text") << s(u"aXb") << s(u"a.b") << false;
    QTest::newRow("regex signs match themselves") << s(u"^(a|b)+$ [x]") << s(u"^(a|b)+$ [x") << true;
}

void TestFriendService::searchMatchesText()
{
    QFETCH(QString, displayName);
    QFETCH(QString, query);
    QFETCH(bool, found);

    // Names hold at most 25 characters.
    const QString token = unique(QString()).mid(1, 6);
    try {
        // The token takes 6 characters and the blank 1, so the longest name here, Moonlit Harbour
        // with 15, comes to 22 of the 25 allowed.
        const QString id = insertUser(unique(s(u"u")), token + u' ' + displayName);
        FriendService ann(m_ann->client);
        const QStringList ids = idsOf(runTask(ann.searchUsers(token + u' ' + query, m_ann->userId)));
        QCOMPARE(ids.contains(id), found);
        // Catches a query that has turned into a wider filter: it could still contain the right
        // id, but would bring other users along.
        QVERIFY(ids.size() <= 1);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestFriendService::searchLeavesOutSearcherAndStopsAtTen()
{
    FriendService ann(m_ann->client);
    try {
        // Under two characters nothing is asked.
        const int before = m_ann->requests;
        QVERIFY(runTask(ann.searchUsers(s(u"a"), m_ann->userId)).isEmpty());
        QVERIFY(runTask(ann.searchUsers(QString(), m_ann->userId)).isEmpty());
        QCOMPARE(m_ann->requests, before);

        const QString token = unique(s(u"many")).toLower();
        // Twelve matches, two more than the limit. They are inserted through admin(), so Ann's
        // request counter does not move.
        for (int i = 0; i < 12; ++i)
            insertUser(unique(s(u"m")), token + QString::number(i));
        const QList<QJsonObject> rows = runTask(ann.searchUsers(token, m_ann->userId));
        QCOMPARE(m_ann->requests, before + 1);
        QCOMPARE(rows.size(), 10);
        // QJsonObject returns its keys sorted, hence the alphabetical order. The comparison also
        // fails if a further column is sent.
        QCOMPARE(QStringList(rows.first().keys()),
            (QStringList { s(u"avatar_path"), s(u"display_name"), s(u"id"), s(u"username") }));

        // The searcher's own name matches, but never comes back.
        const QList<QJsonObject> self = runTask(ann.searchUsers(m_ann->username, m_ann->userId));
        QVERIFY(!idsOf(self).contains(m_ann->userId));
        // Still Ann's client, but with Bob's id as the searcher: now she is found. So the id
        // passed in decides who is left out, and the check above did not pass merely because her
        // name fails to match.
        QCOMPARE(idsOf(runTask(ann.searchUsers(m_ann->username, m_bob->userId))), QStringList { m_ann->userId });
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}
