/*
 * Checks the server side of a PostgreSQL schema with Qt Test: joining and leaving, invites, bans,
 * kicks, display orders, text limits and voice seats. The tests share the one SchemaDb that
 * initTestCase opens, and each signs up its own accounts and creates its own server, so rows left
 * by earlier tests do not disturb it. Statements under test mostly run through as(), in the name
 * of an account, while admin() seeds rows and reads results back. Refusals are told apart by
 * SQLSTATE. Invite codes come from one counter, since they all end up in the same database.
 */
#include "tst_servers.h"

#include "permission_bits.h"
#include "support/backend_main.h"

#include <QTest>

using namespace quenli::testing;

namespace {

// Writes n in base 55, the alphabet's length, lowest digit first, and pads with 'A', the zero
// digit. For 1001 the digits are 11 and 18, which gives "MUAAAAAA". Eight digits cover more than
// an int can hold, so no two non-negative values share a code; n must not be negative, because the
// remainder is used as an index.
QString codeFor(int n)
{
    // Eight characters of the invite alphabet, distinct per n.
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789");
    QString code;
    for (int i = 0; i < 8; ++i) {
        // The remainder has to be taken before n is divided below, or the lowest digit would be
        // lost and neighbouring numbers would share a code.
        code += alphabet.at(n % alphabet.size());
        n /= static_cast<int>(alphabet.size());
    }
    return code;
}

// Last number handed to codeFor. Callers increment it first, so the first code is made from 1001,
// and every data row that needs a code gets a new one.
int g_codes = 1000;

} // namespace

// Qt Test calls this once before the other slots and skips them if it fails, so the tests can use
// m_db without checking it.
void TestServers::initTestCase()
{
    m_db = std::make_unique<SchemaDb>(backend(), QStringLiteral("servers"));
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->errorString()));
}

// Called once after the last test, so the database object goes away here and not with the test
// object.
void TestServers::cleanupTestCase()
{
    m_db.reset();
}

// The id of the default role has to be in the server row when the insert writes it: RETURNING does
// not show what an AFTER trigger changes later by an update of its own. The second query then
// proves that this id is the server's single role.
void TestServers::newServerHasDefaultRoleFirst()
{
    const Account owner = m_db->signUp();
    // The row the client gets back from its insert already names the default role.
    const SqlResult created = m_db->as(owner,
        QStringLiteral("insert into servers (name, owner_id) values ('Mine', ?) returning id, role_order[1]"),
        { owner.userId });
    QVERIFY2(created.ok(), qPrintable(created.message));
    const SqlResult roles
        = m_db->admin(QStringLiteral("select id, name, permissions, is_default from server_roles where server_id = ?"),
            { created.text() });
    QCOMPARE(roles.rows.size(), 1);
    // created.text(0, 1) is the second column of the insert's row, the role id, while
    // created.text() above is the server id.
    QCOMPARE(
        roles.rows.first(), (QVariantList { created.text(0, 1), QStringLiteral("@everyone"), kNewRoleMask, true }));
}

// Follows users.server_order through creating, joining, leaving and deleting. The array is read as
// comma-joined text, so one comparison checks both which servers it holds and their order.
void TestServers::membershipFollowsServerOrder()
{
    const Account owner = m_db->signUp();
    const Account member = m_db->signUp();
    const QString first = m_db->createServer(owner);
    const QString second = m_db->createServer(owner);
    const QString orderOf = QStringLiteral("select array_to_string(server_order, ',') from users where id = ?");
    // The owner was never passed to addMember: creating a server is enough to append it to the
    // owner's order.
    QCOMPARE(m_db->admin(orderOf, { owner.userId }).text(), first + QLatin1Char(',') + second);

    m_db->addMember(first, member);
    m_db->addMember(second, member);
    QCOMPARE(m_db->admin(orderOf, { member.userId }).text(), first + QLatin1Char(',') + second);

    // Leaving also ends the voice presence in that server.
    const QString voice = m_db->createChannel(first, QStringLiteral("voice"));
    QVERIFY(m_db->admin(QStringLiteral("insert into voice_participants (user_id, channel_id) values (?, ?)"),
                    { member.userId, voice })
                .ok());
    // The member deletes their own membership row, which needs no role; the kick test covers
    // removing somebody else.
    const SqlResult left = m_db->as(member,
        QStringLiteral("delete from server_members where server_id = ? and user_id = ?"), { first, member.userId });
    QVERIFY2(left.ok(), qPrintable(left.message));
    // Only the id of the server that was left goes; the other entry stays.
    QCOMPARE(m_db->admin(orderOf, { member.userId }).text(), second);
    QCOMPARE(m_db->admin(QStringLiteral("select count(*) from voice_participants where user_id = ?"), { member.userId })
                 .value()
                 .toInt(),
        0);

    // Deleting a server must clean the order of every member, not just the owner's. The member had
    // already left the first server and so ends with an empty list, while the owner still has the
    // first.
    QVERIFY(m_db->as(owner, QStringLiteral("delete from servers where id = ?"), { second }).ok());
    QCOMPARE(m_db->admin(orderOf, { member.userId }).text(), QString());
    QCOMPARE(m_db->admin(orderOf, { owner.userId }).text(), first);
}

// A membership row alone admits only the recipient of a direct invite;
// join_server admits whoever names a live invite's code. A live general
// invite of the server does not admit someone who only knows the server's id.
void TestServers::joining_data()
{
    // The value selects which invite joining() inserts. "me" is the joiner and "other" a third
    // account that takes no part in joining.
    QTest::addColumn<QString>("invite"); // none, general, expired, direct-me, direct-other
    QTest::addColumn<bool>("banned");
    QTest::addColumn<bool>("insertAllowed");
    QTest::addColumn<bool>("codeAllowed");
    QTest::newRow("no invite") << "none" << false << false << false;
    QTest::newRow("general invite") << "general" << false << false << true;
    // Differs from the general invite only in an expiry 60 seconds in the past, so a refusal here
    // comes down to the expiry.
    QTest::newRow("expired invite") << "expired" << false << false << false;
    QTest::newRow("direct invite to me") << "direct-me" << false << true << true;
    QTest::newRow("direct invite to another") << "direct-other" << false << false << false;
    // The same invite admits by code when there is no ban, so this row shows that the ban
    // outweighs a live invite.
    QTest::newRow("banned with a general invite") << "general" << true << false << false;
}

// Tries both ways in with the same accounts and invite: first a plain insert into server_members,
// then join_server. Between the two the membership is cleared, so the second result does not
// depend on the first.
void TestServers::joining()
{
    QFETCH(QString, invite);
    QFETCH(bool, banned);
    QFETCH(bool, insertAllowed);
    QFETCH(bool, codeAllowed);
    const Account owner = m_db->signUp();
    const Account joiner = m_db->signUp();
    const Account other = m_db->signUp();
    const QString server = m_db->createServer(owner);
    // The recipient is bound as text, hence the cast to uuid; a null passes through the cast as
    // null.
    const QString insertInvite = QStringLiteral("insert into server_invites (server_id, created_by, code, "
                                                "recipient_id, expires_at) values (?, ?, ?, ?::uuid, ?)");
    // Typed null variants, bound as SQL null. They let one statement write invites with or without
    // a recipient and with or without an expiry.
    const QVariant noUser { QMetaType(QMetaType::QString) };
    const QVariant never { QMetaType(QMetaType::QDateTime) };
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QString code = codeFor(++g_codes);
    // "none" matches no branch. The code is still generated, so join_server is then called with a
    // well-formed code that belongs to no invite.
    if (invite == QLatin1String("general"))
        m_db->admin(insertInvite, { server, owner.userId, code, noUser, never });
    else if (invite == QLatin1String("expired"))
        m_db->admin(insertInvite, { server, owner.userId, code, noUser, past });
    else if (invite == QLatin1String("direct-me"))
        m_db->admin(insertInvite, { server, owner.userId, code, joiner.userId, never });
    else if (invite == QLatin1String("direct-other"))
        m_db->admin(insertInvite, { server, owner.userId, code, other.userId, never });
    // The ban is written before either attempt, so it has to stop both of them.
    if (banned)
        m_db->admin(
            QStringLiteral("insert into server_bans (server_id, user_id) values (?, ?)"), { server, joiner.userId });
    const QString insertMember = QStringLiteral("insert into server_members (server_id, user_id) values (?, ?)");
    const QString isMember
        = QStringLiteral("select count(*) = 1 from server_members where server_id = ? and user_id = ?");

    const SqlResult inserted = m_db->as(joiner, insertMember, { server, joiner.userId });
    QCOMPARE(inserted.ok(), insertAllowed);
    if (!insertAllowed)
        QCOMPARE(inserted.message, QStringLiteral("permission denied (row-level security)"));
    // Takes away the row that a permitted insert has just made. Without this the direct invite
    // case would reach join_server as a member already, and the membership check below would pass
    // even if the function added nothing. In the other cases it deletes nothing.
    m_db->admin(
        QStringLiteral("delete from server_members where server_id = ? and user_id = ?"), { server, joiner.userId });

    // The leading space checks that join_server trims what the user typed or pasted.
    const SqlResult joined = m_db->as(joiner, QStringLiteral("select join_server(?)"), { u' ' + code });
    QCOMPARE(joined.ok(), codeAllowed);
    // Read as admin, so the answer does not depend on what the joiner may see. The query wants
    // exactly one row, so a duplicate membership would fail as well.
    QCOMPARE(m_db->admin(isMember, { server, joiner.userId }).value().toBool(), codeAllowed);
    if (codeAllowed) {
        QCOMPARE(joined.text(), server);
        // Joining by code must also put the server into the user's own order, not just add the
        // membership row.
        QVERIFY(m_db->admin(QStringLiteral("select ?::uuid = any (server_order) from users where id = ?"),
                        { server, joiner.userId })
                    .value()
                    .toBool());
        // Joining again changes nothing.
        QCOMPARE(m_db->as(joiner, QStringLiteral("select join_server(?)"), { code }).text(), server);
    } else {
        // 42501 is PostgreSQL's insufficient_privilege. An unknown code, an expired one, someone
        // else's direct invite and a ban all give this same state.
        QCOMPARE(joined.state, QStringLiteral("42501"));
    }
    // Nobody joins on another's behalf, invite or not.
    QCOMPARE(m_db->as(joiner, insertMember, { server, other.userId }).state, QStringLiteral("42501"));
}

// A ban needs both the ban permission and a higher rank than its target. Moderator and peer share
// one role and so are equal in rank, and the target has no assigned role.
void TestServers::banRemovesMembershipAndNeedsRank()
{
    const Account owner = m_db->signUp();
    const Account moderator = m_db->signUp();
    const Account peer = m_db->signUp();
    const Account target = m_db->signUp();
    const QString server = m_db->createServer(owner);
    for (const Account &a : { moderator, peer, target })
        m_db->addMember(server, a);
    // The ban bit is added to the mask of a new role, so this permission is what sets the role's
    // holders apart from the target.
    const QString mods = m_db->createRole(server, kNewRoleMask | kBan);
    m_db->assignRole(server, moderator, mods);
    m_db->assignRole(server, peer, mods);
    // The reason is a single space and is expected to come back as null, so a blank reason is
    // stored as no reason.
    const QString ban = QStringLiteral("insert into server_bans (server_id, user_id, banned_by, reason) "
                                       "values (?, ?, ?, ' ') returning banned_by, reason is null");

    // Three refusals for different causes: the target lacks the permission, the moderator has it
    // but the peer is of equal rank, and the owner stands above every role.
    QCOMPARE(m_db->as(target, ban, { server, peer.userId, target.userId }).state, QStringLiteral("42501"));
    QCOMPARE(m_db->as(moderator, ban, { server, peer.userId, moderator.userId }).state, QStringLiteral("42501"));
    QCOMPARE(m_db->as(moderator, ban, { server, owner.userId, moderator.userId }).state, QStringLiteral("42501"));

    // The moderator names the owner as banned_by. The row that comes back must name the moderator,
    // so a ban cannot be put down to someone else.
    const SqlResult banned = m_db->as(moderator, ban, { server, target.userId, owner.userId });
    QVERIFY2(banned.ok(), qPrintable(banned.message));
    QCOMPARE(banned.rows.first(), (QVariantList { moderator.userId, true }));
    // Nothing here deletes the membership, so it is the insert of the ban that has to remove it.
    QCOMPARE(m_db->admin(QStringLiteral("select count(*) from server_members where server_id = ? and user_id = ?"),
                     { server, target.userId })
                 .value()
                 .toInt(),
        0);
}

// A ban and a join of the same user take turns: whichever comes second waits
// for the first to end and then sees its rows, so the user never ends up both
// banned and a member. The second one here gives up waiting (lock_timeout)
// while the first is still open, and tries again once it has ended.
void TestServers::banAndJoinTakeTurns_data()
{
    QTest::addColumn<bool>("joinFirst");
    QTest::newRow("join, then ban") << true;
    QTest::newRow("ban, then join") << false;
}

void TestServers::banAndJoinTakeTurns()
{
    QFETCH(bool, joinFirst);
    // A second SchemaDb is needed because a session does not wait for its own locks; m_db keeps
    // its transaction open while this one tries.
    SchemaDb other(backend(), QStringLiteral("servers-race"));
    QVERIFY2(other.isOpen(), qPrintable(other.errorString()));
    // One thread drives both sessions, and the commit that frees the lock comes after the second
    // attempt. Without a timeout that attempt would block for good; with it, it fails after 300
    // ms.
    QVERIFY(other.admin(QStringLiteral("set lock_timeout = '300ms'")).ok());
    const Account owner = m_db->signUp();
    const Account joiner = m_db->signUp();
    const QString server = m_db->createServer(owner);
    const QString code = codeFor(++g_codes);
    m_db->admin(QStringLiteral("insert into server_invites (server_id, created_by, code) values (?, ?, ?)"),
        { server, owner.userId, code });
    const QString join = QStringLiteral("select join_server(?)");
    const QString ban = QStringLiteral("insert into server_bans (server_id, user_id) values (?, ?)");
    // beginAs leaves its transaction open until commit() below, which is what the other session
    // runs into. m_db plays the first action in both orders.
    const auto first = [&] {
        return joinFirst ? m_db->beginAs(joiner, join, { code }) : m_db->beginAs(owner, ban, { server, joiner.userId });
    };
    const auto second = [&] {
        return joinFirst ? other.as(owner, ban, { server, joiner.userId }) : other.as(joiner, join, { code });
    };

    const SqlResult opened = first();
    QVERIFY2(opened.ok(), qPrintable(opened.message));
    const SqlResult meanwhile = second();
    QVERIFY(m_db->commit());
    // If the second action got through without waiting there is nothing to repeat, and the final
    // count alone decides.
    if (!meanwhile.ok()) {
        // 55P03 is lock_not_available, the state PostgreSQL reports when lock_timeout runs out.
        // Another state would mean a refusal for some other reason.
        QCOMPARE(meanwhile.state, QStringLiteral("55P03")); // it waited
        const SqlResult after = second();
        QCOMPARE(after.ok(), joinFirst); // a join after the ban is refused
    }
    // Both orders must end alike, with no membership and one ban: a later ban removes the member,
    // and an earlier one keeps the joiner out. count(*) is a bigint, hence qlonglong in the
    // expected list.
    QCOMPARE(
        m_db->admin(QStringLiteral("select (select count(*) from server_members where server_id = ? and user_id = ?),"
                                   " (select count(*) from server_bans where server_id = ? and user_id = ?)"),
                { server, joiner.userId, server, joiner.userId })
            .rows.first(),
        (QVariantList { qlonglong(0), qlonglong(1) }));
}

// Tries the same delete three times: without the permission, with it but at equal rank, and with
// both. Only the last may succeed.
void TestServers::kickNeedsPermissionAndRank()
{
    const Account owner = m_db->signUp();
    const Account kicker = m_db->signUp();
    const Account target = m_db->signUp();
    const QString server = m_db->createServer(owner);
    m_db->addMember(server, kicker);
    const QString targetMember = m_db->addMember(server, target);
    // Deletes by the id of the membership row, which addMember returned, and not by server and
    // user.
    const QString kick = QStringLiteral("delete from server_members where id = ?");

    QCOMPARE(m_db->as(kicker, kick, { targetMember }).state, QStringLiteral("42501"));
    const QString kickers = m_db->createRole(server, kNewRoleMask | kKick);
    m_db->assignRole(server, kicker, kickers);
    // Same rank is not enough.
    m_db->assignRole(server, target, kickers);
    QCOMPARE(m_db->as(kicker, kick, { targetMember }).state, QStringLiteral("42501"));
    // With the shared role gone from the target, the kicker's role ranks higher, and rank is all
    // that has changed since the refusal above.
    m_db->admin(QStringLiteral("delete from member_roles where member_id = ?"), { targetMember });
    QVERIFY(m_db->as(kicker, kick, { targetMember }).ok());
    QCOMPARE(m_db->admin(QStringLiteral("select count(*) from server_members where id = ?"), { targetMember })
                 .value()
                 .toInt(),
        0);
    // The owner can neither leave nor be kicked.
    QCOMPARE(m_db->as(owner, QStringLiteral("delete from server_members where server_id = ? and user_id = ?"),
                     { server, owner.userId })
                 .state,
        QStringLiteral("42501"));
}

// Each write would match a row the actor can see, so a refusal must be an error,
// never an update of nothing.
void TestServers::refusedChangesRaise_data()
{
    QTest::addColumn<QString>("actor"); // member or owner
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("unchanged"); // a query that stays true when nothing changed
    // 'Server' is the name createServer gives when it is passed none, so the query is true before
    // the attempt.
    QTest::newRow("rename server") << "member"
                                   << "update servers set name = 'x' where id = :server"
                                   << "select name = 'Server' from servers where id = :server";
    QTest::newRow("reorder roles") << "member"
                                   << "update servers set role_order = '{}' where id = :server"
                                   << "select cardinality(role_order) = 1 from servers where id = :server";
    // The where clause names the server only, which reaches the default role because
    // refusedChangesRaise creates no other.
    QTest::newRow("change a role") << "member"
                                   << "update server_roles set permissions = 2097151 where server_id = :server"
                                   << "select permissions = 933505 from server_roles where server_id = :server";
    QTest::newRow("delete server") << "member"
                                   << "delete from servers where id = :server"
                                   << "select count(*) = 1 from servers where id = :server";
    QTest::newRow("rename channel") << "member"
                                    << "update channels set name = 'x' where id = :channel"
                                    << "select name = 'channel' from channels where id = :channel";
    QTest::newRow("delete channel") << "member"
                                    << "delete from channels where id = :channel"
                                    << "select count(*) = 1 from channels where id = :channel";
    // The one row run as the owner: even full rights over the server do not allow its default role
    // to be deleted.
    QTest::newRow("delete default role") << "owner"
                                         << "delete from server_roles where server_id = :server"
                                         << "select count(*) = 1 from server_roles where server_id = :server";
    // Works as a test only because the member is the recipient and so can see the invite; an
    // update of a hidden row would match nothing and raise no error.
    QTest::newRow("expire invite") << "member"
                                   << "update server_invites set expires_at = now() where id = :invite"
                                   << "select expires_at is null from server_invites where id = :invite";
}

// Sets up one server with a member, a channel and an invite, runs the statement as the chosen
// actor, and then has admin confirm that the row is as it was.
void TestServers::refusedChangesRaise()
{
    QFETCH(QString, actor);
    QFETCH(QString, statement);
    QFETCH(QString, unchanged);
    const Account owner = m_db->signUp();
    const Account member = m_db->signUp();
    const QString server = m_db->createServer(owner);
    m_db->addMember(server, member);
    const QString channel = m_db->createChannel(server);
    // Members who create an invite see it; this one came from a manager.
    const QString invite
        = m_db->admin(QStringLiteral("insert into server_invites (server_id, created_by, code, recipient_id) "
                                     "values (?, ?, ?, ?) returning id"),
                  { server, owner.userId, codeFor(++g_codes), member.userId })
              .text();
    // The statements use different ids in different numbers, so names are replaced in the text
    // instead of binding by position. The string is taken by value because replace() changes it in
    // place. Each id is put in single quotes and becomes a uuid literal.
    const auto bind = [&](QString sql) {
        return sql.replace(QLatin1String(":server"), QLatin1Char('\'') + server + QLatin1Char('\''))
            .replace(QLatin1String(":channel"), QLatin1Char('\'') + channel + QLatin1Char('\''))
            .replace(QLatin1String(":invite"), QLatin1Char('\'') + invite + QLatin1Char('\''));
    };
    const SqlResult refused = m_db->as(actor == QLatin1String("owner") ? owner : member, bind(statement));
    QCOMPARE(refused.state, QStringLiteral("42501"));
    QCOMPARE(refused.message, QStringLiteral("permission denied (row-level security)"));
    // Runs as admin so that row-level security cannot hide the row and spoil the answer.
    QVERIFY(m_db->admin(bind(unchanged)).value().toBool());
}

// The display orders hold the server's own rows only, each once, in the
// order given; the default role stays at the bottom of the role order.
void TestServers::displayOrdersKeepTheServersOwnRows()
{
    const Account owner = m_db->signUp();
    const QString server = m_db->createServer(owner);
    // Belongs to the same owner, so its channel must be dropped for being on another server and
    // not for lack of rights.
    const QString foreignServer = m_db->createServer(owner);
    const QString a = m_db->createChannel(server);
    const QString b = m_db->createChannel(server, QStringLiteral("voice"));
    const QString foreign = m_db->createChannel(foreignServer);
    const QString category
        = m_db->admin(
                  QStringLiteral("insert into channel_categories (server_id, name) values (?, 'Text') returning id"),
                  { server })
              .text();
    // A well-formed uuid that none of the rows made here uses, so it passes the cast to uuid[] and
    // has to be filtered out later.
    const QString stray = QStringLiteral("00000000-0000-4000-8000-000000000001");
    // The channel list goes in as b, foreign, a, b, stray and must come back as b, a: the foreign
    // and unknown ids go, and so does the second b. The category list stray, category, a keeps
    // just the category, since a is a channel. b was created after a, so a result sorted by
    // creation would fail.
    const SqlResult ordered = m_db->as(owner,
        QStringLiteral("update servers set channel_order = array[?, ?, ?, ?, ?]::uuid[],"
                       " category_order = array[?, ?, ?]::uuid[] where id = ?"
                       " returning array_to_string(channel_order, ','), array_to_string(category_order, ',')"),
        { b, foreign, a, b, stray, stray, category, a, server });
    QVERIFY2(ordered.ok(), qPrintable(ordered.message));
    QCOMPARE(ordered.rows.first(), (QVariantList { b + u',' + a, category }));

    const QString role = m_db->createRole(server, kNewRoleMask);
    const QString defaultRole
        = m_db->admin(QStringLiteral("select id from server_roles where server_id = ? and is_default"), { server })
              .text();
    const QString setRoles = QStringLiteral("update servers set role_order = ?::uuid[] where id = ?");
    // Builds a PostgreSQL array literal such as {id1,id2}, so that lists of different lengths fit
    // the single placeholder in setRoles.
    const auto list = [](const QStringList &ids) { return u'{' + ids.join(u',') + u'}'; };
    // The bottom is the start of the array, so the default role has to come first. Unlike stray
    // channel ids, which are dropped quietly, a default role that is misplaced or left out is an
    // error: 23514, PostgreSQL's check_violation.
    QCOMPARE(m_db->as(owner, setRoles, { list({ role, defaultRole }), server }).state, QStringLiteral("23514"));
    QCOMPARE(m_db->as(owner, setRoles, { list({ role }), server }).state, QStringLiteral("23514"));
    QVERIFY(m_db->as(owner, setRoles, { list({ defaultRole, role }), server }).ok());
}

// Names, descriptions and reasons are bounded; server and channel names are
// never blank.
void TestServers::namesAndReasonsAreBounded_data()
{
    // Ids are written as names such as :server and filled in by the test; the single ? is the text
    // whose length is checked.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("allowed");
    // One character over the limit of 100 that the server name rows show.
    const QString longName(101, u'n');
    const QString serverName = QStringLiteral("update servers set name = ? where id = :server");
    const QString channelName = QStringLiteral("update channels set name = ? where id = :channel");
    const QString description = QStringLiteral("update channels set description = ? where id = :channel");
    const QString categoryName = QStringLiteral("insert into channel_categories (server_id, name) values (:server, ?)");
    const QString roleName = QStringLiteral("insert into server_roles (server_id, name) values (:server, ?)");
    const QString banReason = QStringLiteral("insert into server_bans (server_id, user_id, reason) "
                                             "values (:server, :member, ?)");
    // Limits are tested in pairs, the longest permitted text and one character more, so a bound
    // that is off by one fails one of the two.
    QTest::newRow("server name of 100") << serverName << QString(100, u'n') << true;
    QTest::newRow("server name of 101") << serverName << longName << false;
    // Three spaces are well within the length limit, so only the rule against blank names can
    // refuse them.
    QTest::newRow("blank server name") << serverName << QStringLiteral("   ") << false;
    QTest::newRow("empty channel name") << channelName << QStringLiteral("") << false;
    QTest::newRow("long channel name") << channelName << longName << false;
    QTest::newRow("description of 1024") << description << QString(1024, u'd') << true;
    QTest::newRow("description of 1025") << description << QString(1025, u'd') << false;
    QTest::newRow("long category name") << categoryName << longName << false;
    QTest::newRow("long role name") << roleName << longName << false;
    QTest::newRow("ban reason of 512") << banReason << QString(512, u'r') << true;
    QTest::newRow("ban reason of 513") << banReason << QString(513, u'r') << false;
}

void TestServers::namesAndReasonsAreBounded()
{
    QFETCH(QString, statement);
    QFETCH(QString, value);
    QFETCH(bool, allowed);
    const Account owner = m_db->signUp();
    const Account member = m_db->signUp();
    const QString server = m_db->createServer(owner);
    m_db->addMember(server, member);
    const QString channel = m_db->createChannel(server);
    // Only the ids are put into the text. The ? stays for as() to bind, so the value under test
    // needs no quoting.
    const QString sql = QString(statement)
                            .replace(QLatin1String(":server"), u'\'' + server + u'\'')
                            .replace(QLatin1String(":channel"), u'\'' + channel + u'\'')
                            .replace(QLatin1String(":member"), u'\'' + member.userId + u'\'');
    // Runs as the owner, who has the rights for all these writes, so a refusal can only come from
    // the value.
    const SqlResult written = m_db->as(owner, sql, { value });
    QCOMPARE(written.ok(), allowed);
    // Asking for check_violation keeps a permission error, 42501, from passing as a length check.
    if (!allowed)
        QCOMPARE(written.state, QStringLiteral("23514"));
}

// Turning an occupied voice channel into a text channel would strand its
// seats; an empty one may change.
void TestServers::occupiedVoiceChannelKeepsItsType()
{
    const Account owner = m_db->signUp();
    const QString server = m_db->createServer(owner);
    const QString voice = m_db->createChannel(server, QStringLiteral("voice"));
    const QString retype = QStringLiteral("update channels set type = 'text' where id = ?");
    QVERIFY(m_db->as(owner, QStringLiteral("insert into voice_participants (user_id, channel_id) values (?, ?)"),
                    { owner.userId, voice })
                .ok());
    // The owner may change the channel, as the last line shows, so this refusal is about the
    // occupied seat.
    QCOMPARE(m_db->as(owner, retype, { voice }).state, QStringLiteral("23514"));
    // Admin is refused in the same way, so the rule holds for the data itself and is not part of
    // the row-level permissions.
    QCOMPARE(m_db->admin(retype, { voice }).state, QStringLiteral("23514"));
    // Frees the only seat; after that the very same statement must succeed.
    QVERIFY(m_db->as(owner, QStringLiteral("delete from voice_participants where user_id = ?"), { owner.userId }).ok());
    QVERIFY(m_db->as(owner, retype, { voice }).ok());
}

// A change to a category must move updated_at on its server, both when the category is created and
// when it is renamed, though neither statement touches the servers table.
void TestServers::categoryChangeTouchesServer()
{
    const Account owner = m_db->signUp();
    const QString server = m_db->createServer(owner);
    // The stamps are compared as strings, which follows time order here: the text runs from year
    // to microseconds, and where trailing zeros are cut the zone's sign sorts below any digit, so
    // "12:00:00.5+00" comes before "12:00:00.500001+00".
    const QString stamp = QStringLiteral("select updated_at::text from servers where id = ?");
    const QString before = m_db->admin(stamp, { server }).text();
    const SqlResult created = m_db->as(owner,
        QStringLiteral("insert into channel_categories (server_id, name) values (?, 'Text') returning id"), { server });
    QVERIFY2(created.ok(), qPrintable(created.message));
    const QString afterInsert = m_db->admin(stamp, { server }).text();
    QVERIFY(afterInsert > before);
    QVERIFY(
        m_db->as(owner, QStringLiteral("update channel_categories set name = 'Chat' where id = ?"), { created.text() })
            .ok());
    // Compared with the stamp after the insert and not with the first one, or the insert alone
    // would satisfy the check.
    QVERIFY(m_db->admin(stamp, { server }).text() > afterInsert);
}

// Knowing a server's id, or even belonging to it, must not reveal its invite codes.
void TestServers::invitesAreNotListable()
{
    const Account owner = m_db->signUp();
    const Account outsider = m_db->signUp();
    const Account member = m_db->signUp();
    const QString server = m_db->createServer(owner);
    m_db->addMember(server, member);
    const SqlResult created = m_db->as(owner,
        QStringLiteral("insert into server_invites (server_id, created_by, code) values (?, ?, ?) returning id"),
        { server, owner.userId, codeFor(++g_codes) });
    QVERIFY2(created.ok(), qPrintable(created.message));
    const QString count = QStringLiteral("select count(*) from server_invites where server_id = ?");
    QCOMPARE(m_db->as(owner, count, { server }).value().toInt(), 1);
    // Row-level security filters a select instead of raising an error, so someone without access
    // counts 0 rows while the owner counts 1.
    QCOMPARE(m_db->as(outsider, count, { server }).value().toInt(), 0);
    QCOMPARE(m_db->as(member, count, { server }).value().toInt(), 0);
    // A plain member may not create invites either. The code is a new one, so the refusal cannot
    // be a clash with the owner's invite.
    QCOMPARE(
        m_db->as(member, QStringLiteral("insert into server_invites (server_id, created_by, code) values (?, ?, ?)"),
                { server, member.userId, codeFor(++g_codes) })
            .state,
        QStringLiteral("42501"));
}

// lookup_invite shows what an invite leads to before anyone joins. A general code works for
// anybody who has it, a direct one for its recipient.
void TestServers::lookupInvite()
{
    const Account owner = m_db->signUp();
    const Account outsider = m_db->signUp();
    const Account recipient = m_db->signUp();
    const QString server = m_db->createServer(owner, QStringLiteral("Lookup Server"));
    const QString general = codeFor(++g_codes);
    const QString direct = codeFor(++g_codes);
    m_db->admin(QStringLiteral("insert into server_invites (server_id, created_by, code) values (?, ?, ?)"),
        { server, owner.userId, general });
    m_db->admin(
        QStringLiteral("insert into server_invites (server_id, created_by, code, recipient_id) values (?, ?, ?, ?)"),
        { server, owner.userId, direct, recipient.userId });
    // servers comes back as JSON, and ->> takes the name out of it as text.
    const QString lookup = QStringLiteral("select server_id, servers ->> 'name' from lookup_invite(?)");

    // Spaces on both sides of the code must be ignored, as join_server does with a leading one.
    const SqlResult found = m_db->as(outsider, lookup, { QStringLiteral("  ") + general + QStringLiteral(" ") });
    QVERIFY2(found.ok(), qPrintable(found.message));
    QCOMPARE(found.rows, (QList<QVariantList> { { server, QStringLiteral("Lookup Server") } }));
    // The outsider has the right code and still gets no row; the next line shows that the same
    // code works for its recipient.
    QVERIFY(m_db->as(outsider, lookup, { direct }).rows.isEmpty());
    QCOMPARE(m_db->as(recipient, lookup, { direct }).rows.size(), 1);

    // The member count of an invite card is open to non-members.
    QCOMPARE(m_db->as(outsider, QStringLiteral("select get_server_member_count(?)"), { server }).value().toInt(), 1);
}
