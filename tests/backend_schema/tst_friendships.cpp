/*
 * Checks the rules the database itself keeps on friendships: who may ask, who may answer, when a
 * pair may ask again and who may set the call columns. Each test signs up its own accounts, acts
 * through as() for the account under test and uses admin() for set-up or inspection. Refusals are
 * matched by SQLSTATE: 42501 for missing rights, 23514 for a failed check constraint and 23505 for
 * a duplicate key. All tests share the SchemaDb opened in initTestCase.
 */
#include "tst_friendships.h"

#include "support/backend_main.h"

#include <QTest>

using namespace quenli::testing;

namespace {

// The id comes first in the returning list because the tests read it with text().
const QString kRequest = QStringLiteral(
    "insert into friendships (requester_id, addressee_id) values (?, ?) returning id, status, call_status");

} // namespace

void TestFriendships::initTestCase()
{
    m_db = std::make_unique<SchemaDb>(backend(), QStringLiteral("friendships"));
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->errorString()));
}

void TestFriendships::cleanupTestCase()
{
    m_db.reset();
}

void TestFriendships::requestStartsPendingAndComesFromMe()
{
    const Account me = m_db->signUp();
    const Account you = m_db->signUp();
    const Account third = m_db->signUp();
    // Whatever the client sends, a new request is pending and idle.
    const SqlResult sent = m_db->as(me,
        QStringLiteral("insert into friendships (requester_id, addressee_id, status, call_status) "
                       "values (?, ?, 'accepted', 'active') returning status, call_status"),
        { me.userId, you.userId });
    QVERIFY2(sent.ok(), qPrintable(sent.message));
    QCOMPARE(sent.rows.first(), (QVariantList { QStringLiteral("pending"), QStringLiteral("idle") }));

    // Nobody may ask in another account's name. The next line uses the caller's own id on both
    // sides, so it passes that rule and is stopped by a check constraint instead.
    QCOMPARE(m_db->as(me, kRequest, { third.userId, you.userId }).state, QStringLiteral("42501"));
    QCOMPARE(m_db->as(me, kRequest, { me.userId, me.userId }).state, QStringLiteral("23514"));
}

void TestFriendships::pairHasOneRow()
{
    const Account me = m_db->signUp();
    const Account you = m_db->signUp();
    QVERIFY(m_db->as(me, kRequest, { me.userId, you.userId }).ok());
    // The second request has the two ids swapped, so the uniqueness rule must treat both
    // directions as the same pair.
    QCOMPARE(m_db->as(you, kRequest, { you.userId, me.userId }).state, QStringLiteral("23505"));
}

void TestFriendships::declinedPairMayAskAgainBlockedMayNot()
{
    const Account me = m_db->signUp();
    const Account you = m_db->signUp();
    const QString first = m_db->as(me, kRequest, { me.userId, you.userId }).text();
    QVERIFY(m_db->as(you, QStringLiteral("update friendships set status = 'declined' where id = ?"), { first }).ok());
    const SqlResult again = m_db->as(me, kRequest, { me.userId, you.userId });
    QVERIFY2(again.ok(), qPrintable(again.message));
    // Asking again replaces the declined row instead of reviving it: the old id is gone. The block
    // below must therefore use the id in again.
    QCOMPARE(
        m_db->admin(QStringLiteral("select count(*) from friendships where id = ?"), { first }).value().toInt(), 0);

    QVERIFY(
        m_db->as(you, QStringLiteral("update friendships set status = 'blocked' where id = ?"), { again.text() }).ok());
    QCOMPARE(m_db->as(me, kRequest, { me.userId, you.userId }).state, QStringLiteral("42501"));
}

void TestFriendships::onlyAddresseeAnswers()
{
    const Account me = m_db->signUp();
    const Account you = m_db->signUp();
    const Account stranger = m_db->signUp();
    const QString id = m_db->as(me, kRequest, { me.userId, you.userId }).text();
    const QString accept = QStringLiteral("update friendships set status = 'accepted' where id = ? returning status");
    // The requester can see the row, so trying to accept it is an error.
    QCOMPARE(m_db->as(me, accept, { id }).state, QStringLiteral("42501"));
    // A stranger cannot see the row at all.
    QVERIFY(m_db->as(stranger, accept, { id }).rows.isEmpty());
    QCOMPARE(m_db->as(you, accept, { id }).text(), QStringLiteral("accepted"));
    // Once accepted, the request can't be turned into a declined one, even by the addressee.
    QCOMPARE(m_db->as(you, QStringLiteral("update friendships set status = 'declined' where id = ?"), { id }).state,
        QStringLiteral("42501"));
}

void TestFriendships::callColumns_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("callStatus");
    QTest::addColumn<QString>("caller"); // "me", "you" or "none"
    QTest::addColumn<bool>("allowed");
    // An account may ring only in its own name and only with an accepted friend. An active call
    // must have no caller, so naming even oneself there is refused.
    QTest::newRow("ring as caller") << true << "ringing"
                                    << "me" << true;
    QTest::newRow("ring naming the friend") << true << "ringing"
                                            << "you" << false;
    QTest::newRow("ring a pending request") << false << "ringing"
                                            << "me" << false;
    QTest::newRow("active without caller") << true << "active"
                                           << "none" << true;
    QTest::newRow("active with caller") << true << "active"
                                        << "me" << false;
}

void TestFriendships::callColumns()
{
    QFETCH(bool, accepted);
    QFETCH(QString, callStatus);
    QFETCH(QString, caller);
    QFETCH(bool, allowed);
    const Account me = m_db->signUp();
    const Account you = m_db->signUp();
    // Inserted through admin() because a request sent by an account would start as pending. Here
    // the friend is the requester and the account under test the addressee.
    const QString id
        = m_db->admin(QStringLiteral("insert into friendships (requester_id, addressee_id, status) "
                                     "values (?, ?, ?) returning id"),
                  { you.userId, me.userId, accepted ? QStringLiteral("accepted") : QStringLiteral("pending") })
              .text();
    // For "none" this is a null of string type, which binds as SQL null and passes through the
    // uuid cast as null.
    const QVariant callerId = caller == QLatin1String("me") ? QVariant(me.userId)
        : caller == QLatin1String("you")                    ? QVariant(you.userId)
                                                            : QVariant(QMetaType(QMetaType::QString));
    const SqlResult update
        = m_db->as(me, QStringLiteral("update friendships set call_status = ?, call_caller_id = ?::uuid where id = ?"),
            { callStatus, callerId, id });
    QCOMPARE(update.ok(), allowed);
    if (!allowed)
        QCOMPARE(update.state, QStringLiteral("42501"));
}
