/*
 * Tests what the database lets owners, managers and plain members do with roles, role order,
 * channels and extensions. Each test signs up new accounts, builds a server with SchemaDb's
 * helpers and admin statements, runs the statement in question as one of those accounts, and
 * checks the SQLSTATE or the rows left behind. In the two data-driven tests the rows name actors
 * and roles by words, which the test body maps to the ids it has just created. The database is
 * opened once before the first test and dropped after the last.
 */
#include "tst_roles_and_extensions.h"

#include "permission_bits.h"
#include "support/backend_main.h"

#include <QTest>

using namespace quenli::testing;

void TestRolesAndExtensions::initTestCase()
{
    m_db = std::make_unique<SchemaDb>(backend(), QStringLiteral("roles"));
    // If this fails, Qt Test skips the tests that follow, so they can rely on an open database.
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->errorString()));
}

void TestRolesAndExtensions::cleanupTestCase()
{
    m_db.reset();
}

// The actor holds a role with Manage Roles in the middle of the order: a role
// below it, that role itself and one above it.
void TestRolesAndExtensions::assigningRoles_data()
{
    // An unknown word is not reported: the test treats it as the plain member.
    QTest::addColumn<QString>("actor"); // manager, member or owner
    QTest::addColumn<QString>("role"); // below, own, above, default or foreign
    QTest::addColumn<QString>("state"); // expected SQLSTATE, empty when allowed
    QTest::newRow("manager assigns a lower role") << "manager"
                                                  << "below"
                                                  << "";
    // Rank must be strictly higher than the role handed out; an equal rank is refused.
    QTest::newRow("manager assigns their own role") << "manager"
                                                    << "own"
                                                    << "42501";
    QTest::newRow("manager assigns a higher role") << "manager"
                                                   << "above"
                                                   << "42501";
    QTest::newRow("member without Manage Roles") << "member"
                                                 << "below"
                                                 << "42501";
    QTest::newRow("owner assigns the top role") << "owner"
                                                << "above"
                                                << "";
    // The owner passes the checks on rights, so this and the next row expect 23514, PostgreSQL's
    // check_violation, instead of 42501, its insufficient_privilege.
    QTest::newRow("the default role is never assigned") << "owner"
                                                        << "default"
                                                        << "23514";
    QTest::newRow("a role of another server") << "owner"
                                              << "foreign"
                                              << "23514";
}

void TestRolesAndExtensions::assigningRoles()
{
    QFETCH(QString, actor);
    QFETCH(QString, role);
    QFETCH(QString, state);
    const Account owner = m_db->signUp();
    const Account manager = m_db->signUp();
    const Account member = m_db->signUp();
    const Account target = m_db->signUp();
    const QString server = m_db->createServer(owner);
    // The same owner has both servers, so the refusal of the foreign role comes from the mismatch
    // between member and role, not from missing rights.
    const QString other = m_db->createServer(owner);
    for (const Account &a : { manager, member, target })
        m_db->addMember(server, a);
    // Created from low to high, which sets their rank. The roles below and above have the same
    // mask, so the different answers for them can only come from rank.
    const QString below = m_db->createRole(server, kNewRoleMask);
    const QString own = m_db->createRole(server, kNewRoleMask | kManageRoles);
    const QString above = m_db->createRole(server, kNewRoleMask);
    m_db->assignRole(server, manager, own);
    const QHash<QString, QString> roles {
        { QStringLiteral("below"), below },
        { QStringLiteral("own"), own },
        { QStringLiteral("above"), above },
        { QStringLiteral("default"),
            m_db->admin(QStringLiteral("select id from server_roles where server_id = ? and is_default"), { server })
                .text() },
        { QStringLiteral("foreign"), m_db->createRole(other, kNewRoleMask) },
    };
    const Account &who = actor == QLatin1String("owner") ? owner : actor == QLatin1String("manager") ? manager : member;
    // The statement looks up the target's membership id itself, because member_roles refers to the
    // membership row and not to the user. The role arrives as text and needs the cast in the
    // select list.
    const SqlResult assigned = m_db->as(who,
        QStringLiteral("insert into member_roles (member_id, role_id) "
                       "select id, ?::uuid from server_members where server_id = ? and user_id = ?"),
        { roles.value(role), server, target.userId });
    // Allowed rows expect an empty state, so this one comparison covers success and refusal alike.
    QCOMPARE(assigned.state, state);
    if (state.isEmpty()) {
        // Taking it away again follows the same rule.
        QVERIFY(
            m_db->as(who, QStringLiteral("delete from member_roles where role_id = ?"), { roles.value(role) }).ok());
    }
}

// The manager's role sits between two lower roles and a higher one; "rich" is
// a lower role the owner gave Manage Server, which the manager lacks. Names in
// braces stand for the ids of the fixture; the order starts as
// {default}, {below}, {rich}, {own}, {above}.
void TestRolesAndExtensions::managersHandOutNoMoreThanTheyHold_data()
{
    QTest::addColumn<QString>("actor"); // manager, owner, or plain (Manage Roles from everyone, no role)
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("state"); // expected SQLSTATE, empty when allowed
    const QString denied = QStringLiteral("42501");
    // Fills in the order but leaves the braces alone; the test replaces {server} and the role
    // names once the ids exist.
    const auto order = [](const char *ids) {
        return QStringLiteral("update servers set role_order = array[%1]::uuid[] where id = {server}")
            .arg(QLatin1String(ids));
    };
    // 2097151 is 2^21 - 1, so bits 0 to 20 are all set, among them some the manager's role does
    // not have.
    QTest::newRow("create a role with a bit the actor lacks")
        << "manager"
        << "insert into server_roles (server_id, name, permissions) values ({server}, 'x', 2097151)" << denied;
    QTest::newRow("create a role with held bits")
        << "manager"
        << "insert into server_roles (server_id, name, permissions) values ({server}, 'x', 933505)"
        << "";
    // The mask is the one the manager was just allowed to use, so the refusal is due to rank: this
    // actor has Manage Roles from the default role but no role of its own to put the new one
    // under.
    QTest::newRow("create a role without a role to rank it under")
        << "plain"
        << "insert into server_roles (server_id, name, permissions) values ({server}, 'x', 933505)" << denied;
    QTest::newRow("add a bit the actor lacks to a lower role")
        << "manager"
        << "update server_roles set permissions = permissions | 4 where id = {below}" << denied;
    QTest::newRow("add a held bit to a lower role")
        << "manager"
        << "update server_roles set permissions = permissions | 8 where id = {below}"
        << "";
    // The rule looks at the bits a write changes, not at those the role has. A new name leaves
    // Manage Server as it was, so the manager may do this.
    QTest::newRow("rename a lower role holding a bit the actor lacks")
        << "manager"
        << "update server_roles set name = 'y' where id = {rich}"
        << "";
    // Setting this mask would strip Manage Server from the role. Removing a bit needs the same
    // right as adding it.
    QTest::newRow("take away a bit the actor lacks")
        << "manager"
        << "update server_roles set permissions = 933505 where id = {rich}" << denied;
    // A manager may not touch its own role even in a way that changes no bits.
    QTest::newRow("change their own role") << "manager"
                                           << "update server_roles set name = 'y' where id = {own}" << denied;
    QTest::newRow("change a higher role") << "manager"
                                          << "update server_roles set name = 'y' where id = {above}" << denied;
    QTest::newRow("give everyone every bit")
        << "manager"
        << "update server_roles set permissions = 2097151 where id = {default}" << denied;
    // The default role ranks lowest, so a manager may edit it within the bits it holds.
    QTest::newRow("give everyone a held bit")
        << "manager"
        << "update server_roles set permissions = permissions | 8 where id = {default}"
        << "";
    QTest::newRow("owner gives everyone every bit")
        << "owner"
        << "update server_roles set permissions = 2097151 where id = {default}"
        << "";
    // Rank would permit this, but assigning the role would hand the target Manage Server, which
    // the manager does not have itself.
    QTest::newRow("assign a lower role holding a bit the actor lacks")
        << "manager"
        << "insert into member_roles (member_id, role_id) select id, {rich} from server_members "
           "where server_id = {server} and user_id = {target}"
        << denied;
    // Only the second and third places are swapped; {own} stays fourth and {above} fifth.
    QTest::newRow("reorder the roles below") << "manager" << order("{default}, {rich}, {below}, {own}, {above}") << "";
    // {below} goes from second to fourth place and {own} drops to third, so a role the manager
    // could control would now outrank it.
    QTest::newRow("lift a lower role above their own")
        << "manager" << order("{default}, {rich}, {own}, {below}, {above}") << denied;
    QTest::newRow("put a lower role on top")
        << "manager" << order("{default}, {rich}, {own}, {above}, {below}") << denied;
    // {above} would take fourth place and {own} fifth, which would raise the manager over a role
    // it may not control.
    QTest::newRow("pull a higher role below their own")
        << "manager" << order("{default}, {below}, {rich}, {above}, {own}") << denied;
    // The list has four ids instead of five. Leaving a role out is therefore judged like moving it
    // to the top.
    QTest::newRow("unlist a lower role, which ranks it above all")
        << "manager" << order("{default}, {rich}, {own}, {above}") << denied;
    QTest::newRow("owner reorders everything") << "owner" << order("{default}, {above}, {own}, {rich}, {below}") << "";
}

void TestRolesAndExtensions::managersHandOutNoMoreThanTheyHold()
{
    QFETCH(QString, actor);
    QFETCH(QString, statement);
    QFETCH(QString, state);
    const Account owner = m_db->signUp();
    const Account manager = m_db->signUp();
    const Account plain = m_db->signUp();
    const Account target = m_db->signUp();
    const QString server = m_db->createServer(owner);
    for (const Account &a : { manager, plain, target })
        m_db->addMember(server, a);
    // The roles are created in the order of this list, which yields the starting order the rows
    // assume. Kick and Manage Roles are what the manager's role has beyond the mask of the roles
    // below and above it.
    const QHash<QString, QString> ids {
        { QStringLiteral("server"), server },
        { QStringLiteral("target"), target.userId },
        { QStringLiteral("default"),
            m_db->admin(QStringLiteral("select id from server_roles where server_id = ? and is_default"), { server })
                .text() },
        { QStringLiteral("below"), m_db->createRole(server, kNewRoleMask) },
        { QStringLiteral("rich"), m_db->createRole(server, kNewRoleMask | kManageServer) },
        { QStringLiteral("own"), m_db->createRole(server, kNewRoleMask | kManageRoles | kKick) },
        { QStringLiteral("above"), m_db->createRole(server, kNewRoleMask) },
    };
    m_db->assignRole(server, manager, ids.value(QStringLiteral("own")));
    // Done for this actor alone, because it widens the default role and with it the rights of the
    // other members too.
    if (actor == QLatin1String("plain"))
        m_db->admin(QStringLiteral("update server_roles set permissions = permissions | ? where id = ?"),
            { kManageRoles, ids.value(QStringLiteral("default")) });
    // Turns {below} into the role's id in single quotes, ready as an SQL literal. The braces are
    // part of the search text, so a key does not match ordinary words in the statement such as
    // "server_id". The ids contain no braces, so the hash's arbitrary order does no harm.
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        statement.replace(u'{' + it.key() + u'}', u'\'' + it.value() + u'\'');
    // Joins three things into one string: the role order, the full text of each of the server's
    // role rows, and the number of role assignments. Casting whole rows to text means a change in
    // any column shows. The last count spans the whole database, which works because nothing but
    // the tested statement runs between the two snapshots.
    const QString snapshot = QStringLiteral(
        "select (select role_order::text from servers where id = ?) || (select string_agg(r::text, ',' order by id) "
        "from server_roles r where server_id = ?) || (select count(*) from member_roles)");
    // Taken once the fixture is complete, so any later difference comes from the actor's
    // statement.
    const QString before = m_db->admin(snapshot, { server, server }).text();

    const Account &who = actor == QLatin1String("owner") ? owner : actor == QLatin1String("plain") ? plain : manager;
    const SqlResult result = m_db->as(who, statement);
    QCOMPARE(result.state, state);
    // A refusal must leave nothing half done. Allowed statements are checked by their state alone.
    if (!state.isEmpty())
        QCOMPARE(m_db->admin(snapshot, { server, server }).text(), before);
}

// The client inserts the role, then writes the order it last read with the
// role put in just above the default one.
void TestRolesAndExtensions::managerCreatesARoleAsTheClientDoes()
{
    const Account owner = m_db->signUp();
    const Account manager = m_db->signUp();
    const Account target = m_db->signUp();
    const QString server = m_db->createServer(owner);
    m_db->addMember(server, manager);
    m_db->addMember(server, target);
    const QString everyone
        = m_db->admin(QStringLiteral("select id from server_roles where server_id = ? and is_default"), { server })
              .text();
    const QString own = m_db->createRole(server, kNewRoleMask | kManageRoles);
    m_db->assignRole(server, manager, own);
    const QString orderOf = QStringLiteral("select array_to_string(role_order, ',') from servers where id = ?");
    // Read before the role exists, so this list has just the default role and the manager's own.
    // It later plays the part of a client whose copy of the order is out of date.
    const QString readOrder = m_db->as(manager, orderOf, { server }).text();

    const SqlResult created = m_db->as(manager,
        QStringLiteral("insert into server_roles (server_id, name, color, permissions) "
                       "values (?, 'helpers', null, ?) returning id"),
        { server, kNewRoleMask });
    QVERIFY2(created.ok(), qPrintable(created.message));
    const QString role = created.text();
    // The insert alone must already place the new role, directly above the default one and below
    // the manager's, before any order is written.
    const QString expected = QStringList { everyone, role, own }.join(u',');
    QCOMPARE(m_db->admin(orderOf, { server }).text(), expected);

    // The second list is read after the insert but before the loop starts, so it already contains
    // the role. Inserting at index 1 turns the first list into everyone, role, own, and the second
    // into everyone, role, role, own. Both writes must be accepted and end in the same order,
    // without the duplicate.
    for (const QString &read : { readOrder, m_db->as(manager, orderOf, { server }).text() }) {
        QStringList order = read.split(u',');
        order.insert(1, role);
        // The list travels as one comma-separated string, which the statement splits and casts to
        // an array of uuids.
        const SqlResult placed = m_db->as(manager,
            QStringLiteral("update servers set role_order = string_to_array(?, ',')::uuid[] where id = ? returning id"),
            { order.join(u','), server });
        QVERIFY2(placed.ok(), qPrintable(placed.message));
        QCOMPARE(m_db->admin(orderOf, { server }).text(), expected);
    }
    // The role is below the manager's own and has no bits beyond it, so both conditions for
    // handing it out are met.
    const SqlResult assigned = m_db->as(manager,
        QStringLiteral("insert into member_roles (member_id, role_id) "
                       "select id, ?::uuid from server_members where server_id = ? and user_id = ?"),
        { role, server, target.userId });
    QVERIFY2(assigned.ok(), qPrintable(assigned.message));
}

// Fills the doomed channel with a message, a reaction and a read mark, then deletes only the
// channel row and looks for what remains.
void TestRolesAndExtensions::deletingChannelTakesItsRowsAndOrder()
{
    const Account owner = m_db->signUp();
    const QString server = m_db->createServer(owner);
    const QString kept = m_db->createChannel(server);
    const QString gone = m_db->createChannel(server);
    // Sets the order by hand, so that it surely lists both channels before the deletion.
    m_db->admin(QStringLiteral("update servers set channel_order = array[?::uuid, ?::uuid] where id = ?"),
        { kept, gone, server });
    const QString message
        = m_db->admin(
                  QStringLiteral("insert into messages (channel_id, user_id, content) values (?, ?, 'x') returning id"),
                  { gone, owner.userId })
              .text();
    m_db->admin(QStringLiteral("insert into message_reactions (message_id, user_id, emoji) values (?, ?, 'x')"),
        { message, owner.userId });
    m_db->admin(
        QStringLiteral("insert into channel_last_read (user_id, channel_id) values (?, ?)"), { owner.userId, gone });

    QVERIFY(m_db->as(owner, QStringLiteral("delete from channels where id = ?"), { gone }).ok());
    // The three counts are added up; none can be negative, so a sum of 0 means each is 0.
    // Reactions are looked up by message id. The second column tells whether the order has shrunk
    // to the kept channel alone.
    const SqlResult left
        = m_db->admin(QStringLiteral("select (select count(*) from messages where channel_id = ?) "
                                     "+ (select count(*) from message_reactions where message_id = ?) "
                                     "+ (select count(*) from channel_last_read where channel_id = ?), "
                                     "(select channel_order = array[?::uuid] from servers where id = ?)"),
            { gone, message, gone, kept, server });
    QCOMPARE(left.rows.first(), (QVariantList { 0, true }));
}

// Follows an extension through refusal, installation, a repeated installation and removal, and
// checks at each end that the bot's membership goes along with it.
void TestRolesAndExtensions::installationBringsItsBot()
{
    const Account owner = m_db->signUp();
    const Account member = m_db->signUp();
    const Account bot = m_db->signUp(QStringLiteral("bot"));
    const QString server = m_db->createServer(owner);
    m_db->addMember(server, member);
    const QString extension
        = m_db->admin(
                  QStringLiteral("insert into extensions (name, status, bot_user_id) values ('Helper', 'approved', ?) "
                                 "returning id"),
                  { bot.userId })
              .text();
    // A second install meets the unique pair of server and extension and updates that row, so the
    // returned id stays the same.
    const QString install
        = QStringLiteral("insert into server_extensions (server_id, extension_id, enabled) values (?, ?, true) "
                         "on conflict (server_id, extension_id) do update set enabled = excluded.enabled returning id");
    const QString botMember = QStringLiteral("select count(*) from server_members where server_id = ? and user_id = ?");

    // Tried first with the default role's initial mask, so the success below can be put down to
    // the bit granted in between.
    QCOMPARE(m_db->as(member, install, { server, extension }).state, QStringLiteral("42501"));
    // Matches each role of the server, which here is just the default one, and so gives the member
    // Manage Extensions without a role of its own.
    m_db->admin(QStringLiteral("update server_roles set permissions = ? where server_id = ?"),
        { kNewRoleMask | kManageExtensions, server });
    const SqlResult installed = m_db->as(member, install, { server, extension });
    QVERIFY2(installed.ok(), qPrintable(installed.message));
    // The test never adds the bot to the server itself; its membership has to come from the
    // install.
    QCOMPARE(m_db->admin(botMember, { server, bot.userId }).value().toInt(), 1);
    // Installing again re-enables the same row.
    QCOMPARE(m_db->as(member, install, { server, extension }).text(), installed.text());

    // Seeds a panel state so that the removal has something to clear besides the bot's membership.
    m_db->admin(QStringLiteral("insert into extension_panel_states (server_id, extension_id, state) "
                               "values (?, ?, '{}')"),
        { server, extension });
    // Run as the member, so the right to install must also cover taking the extension away. The
    // row is named by the id the install returned.
    QVERIFY(m_db->as(member, QStringLiteral("delete from server_extensions where id = ?"), { installed.text() }).ok());
    QCOMPARE(m_db->admin(botMember, { server, bot.userId }).value().toInt(), 0);
    QCOMPARE(m_db->admin(QStringLiteral("select count(*) from extension_panel_states where server_id = ?"), { server })
                 .value()
                 .toInt(),
        0);
}
