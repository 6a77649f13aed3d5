/*
 * Exercises the rules the database schema keeps for user accounts: the profile made at sign-up,
 * the columns a user may write, what others can read of a profile, and what goes when an account
 * is deleted. One connection serves the whole class, and rows stay behind between tests, so the
 * tests sign up fresh users instead of relying on earlier ones. Fixtures and after-the-fact checks
 * run through admin() as the superuser, while the behaviour under test runs through as(), one
 * transaction with that user's claims. Permission refusals are recognised by SQLSTATE 42501.
 */
#include "tst_accounts.h"

#include "support/backend_main.h"

#include <QTest>

using namespace quenli::testing;

// Qt Test runs this before the other slots, and a failed check here keeps the tests from running,
// so they can use m_db without testing it.
void TestAccounts::initTestCase()
{
    m_db = std::make_unique<SchemaDb>(backend(), QStringLiteral("accounts"));
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->errorString()));
}

void TestAccounts::cleanupTestCase()
{
    m_db.reset();
}

// Reads the new row as its own user, so no privacy rule hides a field. Values that vary by run,
// such as last_seen, are reduced to booleans in the query, which lets the whole row be compared at
// once; the expected list follows the select order.
void TestAccounts::signUpCreatesProfile()
{
    const Account alice = m_db->signUp(QStringLiteral("Alice"));
    QVERIFY(!alice.userId.isEmpty());
    const SqlResult row = m_db->as(alice,
        QStringLiteral("select username, display_name is null, status, last_seen is not null, "
                       "profile_privacy, cardinality(server_order), is_bot from users where auth_id = ?"),
        { alice.authId });
    QVERIFY2(row.ok(), qPrintable(row.message));
    // Checked before first(), which needs a non-empty list.
    QCOMPARE(row.rows.size(), 1);
    QCOMPARE(row.rows.first(),
        (QVariantList { alice.username, true, QStringLiteral("offline"), true, QStringLiteral("public"), 0, false }));
}

// Each row is the JSON metadata of one sign-up that must fail. The last one only collides because
// the test body first registers the same name in lower case.
void TestAccounts::signUpRefusesBadNames_data()
{
    QTest::addColumn<QString>("metadata");
    QTest::newRow("no user name") << "{}";
    QTest::newRow("blank") << R"({"username":"  "})";
    QTest::newRow("space inside") << R"({"username":"two words"})";
    QTest::newRow("26 characters") << R"({"username":"abcdefghijklmnopqrstuvwxyz"})";
    QTest::newRow("taken in another case") << R"({"username":"TAKEN_NAME"})";
}

void TestAccounts::signUpRefusesBadNames()
{
    QFETCH(QString, metadata);
    // Runs again for each data row, hence the "on conflict": from the second row on, the account
    // that holds the name already exists.
    m_db->admin(QStringLiteral("insert into auth.users (email, raw_user_meta_data) "
                               "values ('taken@example.test', '{\"username\":\"taken_name\"}') "
                               "on conflict (email) do nothing"));
    const SqlResult signUp = m_db->admin(
        QStringLiteral("insert into auth.users (email, raw_user_meta_data) values ('new@example.test', ?::jsonb)"),
        { metadata });
    QVERIFY(!signUp.ok());
    // The refusal must undo the auth.users insert too, so no login is left without a profile. A
    // leftover would also spoil the following data rows: they reuse the e-mail address and would
    // then fail on the duplicate, not on their name.
    QCOMPARE(
        m_db->admin(QStringLiteral("select count(*) from auth.users where email = 'new@example.test'")).value().toInt(),
        0);
}

void TestAccounts::profileWritesAreGuarded()
{
    const Account me = m_db->signUp();
    const Account other = m_db->signUp();
    const QString server = m_db->createServer(me);
    const QString foreign = m_db->createServer(other);

    SqlResult own = m_db->as(
        me, QStringLiteral("update users set display_name = 'Me' where id = ? returning display_name"), { me.userId });
    QVERIFY2(own.ok(), qPrintable(own.message));
    QCOMPARE(own.text(), QStringLiteral("Me"));

    // The write must fail loudly. A policy that merely filtered the row out would let the update
    // succeed with nothing changed, and the client would not learn of it.
    const SqlResult others
        = m_db->as(me, QStringLiteral("update users set display_name = 'X' where id = ?"), { other.userId });
    QCOMPARE(others.state, QStringLiteral("42501"));
    QCOMPARE(others.message, QStringLiteral("permission denied (row-level security)"));

    // The row is the user's own, so this refusal concerns the column: display_name can be changed,
    // username cannot.
    const SqlResult rename
        = m_db->as(me, QStringLiteral("update users set username = 'renamed' where id = ?"), { me.userId });
    QCOMPARE(rename.state, QStringLiteral("42501"));

    // A rail order naming a server the user is not in keeps only real memberships.
    const SqlResult order = m_db->as(me,
        QStringLiteral("update users set server_order = array[?::uuid, ?::uuid, ?::uuid] where id = ? "
                       "returning server_order = array[?::uuid]"),
        { foreign, server, server, me.userId, server });
    QVERIFY2(order.ok(), qPrintable(order.message));
    // Of { foreign, server, server } only { server } is stored: the first id goes because the user
    // is no member there, and the repeated one is kept once.
    QVERIFY(order.value().toBool());

    // Even the own row cannot be deleted directly; deleteOwnAccountCascades() covers the procedure
    // meant for that.
    QCOMPARE(
        m_db->as(me, QStringLiteral("delete from users where id = ?"), { me.userId }).state, QStringLiteral("42501"));
}

// A profile picture names a file in the user's own avatar folder, where the
// storage policies let only that user write.
void TestAccounts::avatarPathStaysInTheOwnFolder_data()
{
    QTest::addColumn<QString>("path"); // ":me" and ":other" stand for users ids
    QTest::addColumn<bool>("allowed");
    QTest::newRow("own file") << "avatars/:me/face.png" << true;
    // The test body turns the empty path into an SQL null.
    QTest::newRow("cleared") << "" << true;
    QTest::newRow("another user's file") << "avatars/:other/face.png" << false;
    QTest::newRow("another bucket") << "messages/:me/face.png" << false;
    // Starts with the user's own folder, so a plain prefix comparison would let it through.
    QTest::newRow("a folder up") << "avatars/:me/../:other/face.png" << false;
    QTest::newRow("the folder itself") << "avatars/:me/" << false;
    // The id has to be a whole path segment: here it is followed by "-x", which names a different
    // folder.
    QTest::newRow("a prefix of the id") << "avatars/:me-x/face.png" << false;
}

void TestAccounts::avatarPathStaysInTheOwnFolder()
{
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    const Account me = m_db->signUp();
    const Account other = m_db->signUp();
    // The ids exist only now, after sign-up, so the placeholders are filled in here and not in the
    // data function. A QVariant with a type but no value is bound as null.
    const QVariant value = path.isEmpty()
        ? QVariant(QMetaType(QMetaType::QString))
        : QVariant(
            QString(path).replace(QLatin1String(":me"), me.userId).replace(QLatin1String(":other"), other.userId));
    const SqlResult written
        = m_db->as(me, QStringLiteral("update users set avatar_path = ? where id = ?"), { value, me.userId });
    QCOMPARE(written.ok(), allowed);
    if (!allowed)
        QCOMPARE(written.state, QStringLiteral("42501"));
}

void TestAccounts::userProfileHonoursPrivacy_data()
{
    QTest::addColumn<QString>("privacy");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("friends");
    // Expected: status (null as "<null>"), display name, headline.
    QTest::addColumn<QString>("seenStatus");
    QTest::addColumn<QString>("seenName");
    QTest::addColumn<QString>("seenHeadline");
    QTest::newRow("public") << "public"
                            << "online" << false << "online"
                            << "Shown"
                            << "Hello";
    // The status "invisible" must not reach others under that name.
    QTest::newRow("invisible reads offline") << "public"
                                             << "invisible" << false << "offline"
                                             << "Shown"
                                             << "Hello";
    QTest::newRow("friends only, friend") << "friends_only"
                                          << "dnd" << true << "dnd"
                                          << "Shown"
                                          << "Hello";
    // A stranger still gets the display name under "friends_only", but neither status nor
    // headline; "private" below hides the name as well.
    QTest::newRow("friends only, stranger") << "friends_only"
                                            << "dnd" << false << "<null>"
                                            << "Shown"
                                            << "<null>";
    QTest::newRow("private, even to a friend") << "private"
                                               << "online" << true << "<null>"
                                               << "<null>"
                                               << "<null>";
}

// The profile procedure and every read of the users table (what the gateway
// runs for client roles: the rows through masked.users) hide the same fields.
void TestAccounts::userProfileHonoursPrivacy()
{
    QFETCH(QString, privacy);
    QFETCH(QString, status);
    QFETCH(bool, friends);
    QFETCH(QString, seenStatus);
    QFETCH(QString, seenName);
    QFETCH(QString, seenHeadline);
    const Account owner = m_db->signUp();
    const Account viewer = m_db->signUp();
    // last_seen is pushed a day ahead so that it cannot equal created_at by itself; otherwise the
    // last column read below could not tell a masked time from a real one.
    m_db->admin(QStringLiteral("update users set profile_privacy = ?, status = ?, display_name = 'Shown', "
                               "headline = 'Hello', avatar_path = 'avatars/' || id || '/a.png', "
                               "last_seen = now() + interval '1 day' where id = ?"),
        { privacy, status, owner.userId });
    if (friends) {
        m_db->admin(QStringLiteral("insert into friendships (requester_id, addressee_id, status) "
                                   "values (?, ?, 'accepted')"),
            { owner.userId, viewer.userId });
    }
    // Eight columns, addressed by index below. Nulls become the text "<null>", since text() would
    // return an empty string for them.
    const QString fields = QStringLiteral(
        "coalesce(status, '<null>'), coalesce(display_name, '<null>'), coalesce(headline, '<null>'), username, "
        "auth_id is null, server_order is null, avatar_path is null, last_seen = created_at");
    const bool restricted = seenStatus == u"<null>";
    for (const QString &read : { QStringLiteral("select %1 from get_user_profile(?)"),
             QStringLiteral("select %1 from (select m.* from users u cross join lateral masked.users(u) m) t "
                            "where id = ?") }) {
        const SqlResult profile = m_db->as(viewer, read.arg(fields), { owner.userId });
        QVERIFY2(profile.ok(), qPrintable(profile.message));
        QCOMPARE(profile.rows.size(), 1);
        QCOMPARE(profile.text(0, 0), seenStatus);
        QCOMPARE(profile.text(0, 1), seenName);
        QCOMPARE(profile.text(0, 2), seenHeadline);
        QCOMPARE(profile.text(0, 3), owner.username);
        // auth_id and server_order (columns 4 and 5) are hidden from other users at each privacy
        // level, "public" included.
        QVERIFY(profile.value(0, 4).toBool());
        QVERIFY(profile.value(0, 5).toBool());
        // The picture goes with the display name, not with the status: a stranger under
        // "friends_only" sees both, while "private" hides both.
        QCOMPARE(profile.value(0, 6).toBool(), seenName == u"<null>");
        // Clients need a last-seen time: a restricted one reads as the account's creation.
        QCOMPARE(profile.value(0, 7).toBool(), restricted);

        // The owner always sees their whole row, status included.
        const SqlResult own = m_db->as(owner, read.arg(fields), { owner.userId });
        QCOMPARE(own.text(0, 0), status);
        // mid(4) takes the last four flags. For the owner they are all false: the three fields are
        // not null, and last_seen is the real time, a day ahead of created_at.
        QCOMPARE(own.rows.first().mid(4), (QVariantList { false, false, false, false }));
    }
    // What is hidden cannot be filtered on either.
    const SqlResult filtered = m_db->as(viewer,
        QStringLiteral("select count(*) filter (where status = 'invisible'), count(*) filter (where headline = 'Hello')"
                       " from (select m.* from users u cross join lateral masked.users(u) m) t where id = ?"),
        { owner.userId });
    // Were the filter applied to the stored row, the "invisible reads offline" case would count 1
    // in the first column and give the status away. The headline matches only where the viewer may
    // read it.
    QCOMPARE(filtered.rows.first(), (QVariantList { qlonglong(0), qlonglong(seenHeadline == u"Hello" ? 1 : 0) }));
}

// An invisible user's last-seen time stands still as an offline user's does,
// and a heartbeat that changes nothing else is not written at all.
void TestAccounts::invisibleHeartbeatIsNotWritten()
{
    const Account ghost = m_db->signUp();
    // Each run computes a new time from now(), so a heartbeat that did get written would show as a
    // changed last_seen.
    const QString heartbeat
        = QStringLiteral("update users set status = ?, last_seen = now() + interval '1 hour' where id = ? "
                         "returning last_seen");
    QVERIFY(m_db->as(ghost, heartbeat, { QStringLiteral("invisible"), ghost.userId }).ok());
    // Compared as text, which keeps the microseconds a QDateTime would drop.
    const QString went
        = m_db->admin(QStringLiteral("select last_seen::text from users where id = ?"), { ghost.userId }).text();
    const SqlResult again = m_db->as(ghost, heartbeat, { QStringLiteral("invisible"), ghost.userId });
    QVERIFY2(again.ok(), qPrintable(again.message));
    QVERIFY(again.rows.isEmpty()); // nothing written
    QCOMPARE(
        m_db->admin(QStringLiteral("select last_seen::text from users where id = ?"), { ghost.userId }).text(), went);
    // A change of anything else is still written, with the time standing still.
    QVERIFY(m_db->as(ghost, QStringLiteral("update users set headline = 'away' where id = ? returning id"),
                    { ghost.userId })
                .rows.size()
        == 1);
    // Leaving "invisible" changes the status, so this heartbeat is written and last_seen moves
    // again.
    QVERIFY(m_db->as(ghost, heartbeat, { QStringLiteral("online"), ghost.userId }).rows.size() == 1);
    QVERIFY(m_db->admin(QStringLiteral("select last_seen::text <> ? from users where id = ?"), { went, ghost.userId })
                .value()
                .toBool());
}

void TestAccounts::proceduresAnswerOnlyForTheCaller_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("get_unread_channels") << "select * from get_unread_channels(?)";
    QTest::newRow("get_unread_dms") << "select * from get_unread_dms(?)";
    QTest::newRow("get_dm_last_activity") << "select * from get_dm_last_activity(?)";
}

void TestAccounts::proceduresAnswerOnlyForTheCaller()
{
    QFETCH(QString, call);
    const Account me = m_db->signUp();
    const Account other = m_db->signUp();
    // The call with the own id has to work first; it shows that the refusal below comes from the
    // foreign id and not from a broken call.
    QVERIFY(m_db->as(me, call, { me.userId }).ok());
    const SqlResult snooping = m_db->as(me, call, { other.userId });
    QCOMPARE(snooping.state, QStringLiteral("42501"));
    QCOMPARE(snooping.message, QStringLiteral("permission denied (row-level security)"));
}

void TestAccounts::deleteOwnAccountCascades()
{
    const Account leaving = m_db->signUp();
    const Account staying = m_db->signUp();
    // Each user owns one server and is a member of the other's, so the deletion meets both cases:
    // a server that must go and one that must stay.
    const QString owned = m_db->createServer(leaving);
    const QString joined = m_db->createServer(staying);
    m_db->addMember(joined, leaving);
    m_db->addMember(owned, staying);

    // Takes no id: the account to delete follows from the caller's claims.
    const SqlResult deleted = m_db->as(leaving, QStringLiteral("select delete_own_account()"));
    QVERIFY2(deleted.ok(), qPrintable(deleted.message));
    QCOMPARE(
        m_db->admin(QStringLiteral("select count(*) from users where id = ?"), { leaving.userId }).value().toInt(), 0);
    QCOMPARE(m_db->admin(QStringLiteral("select count(*) from servers where id = ?"), { owned }).value().toInt(), 0);
    // Two members before, one after: the server stays, and only the leaving user's membership is
    // gone.
    QCOMPARE(m_db->admin(QStringLiteral("select count(*) from server_members where server_id = ?"), { joined })
                 .value()
                 .toInt(),
        1);
    // The owned server's id left the other member's rail.
    QCOMPARE(m_db->admin(QStringLiteral("select server_order = array[?::uuid] from users where id = ?"),
                     { joined, staying.userId })
                 .value()
                 .toBool(),
        true);
}
