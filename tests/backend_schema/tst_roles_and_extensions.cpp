#include "tst_roles_and_extensions.h"

#include "support/backend_main.h"

#include <QTest>

using namespace quenli::testing;

namespace {

constexpr qint64 kNewRoleMask = 933505;
constexpr qint64 kManageRoles = 1 << 3;
constexpr qint64 kManageExtensions = 1 << 20;

} // namespace

void TestRolesAndExtensions::initTestCase()
{
    m_db = std::make_unique<SchemaDb>(backend(), QStringLiteral("roles"));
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
    QTest::addColumn<QString>("actor"); // manager, member or owner
    QTest::addColumn<QString>("role"); // below, own, above, default or foreign
    QTest::addColumn<QString>("state"); // expected SQLSTATE, empty when allowed
    QTest::newRow("manager assigns a lower role") << "manager"
                                                  << "below"
                                                  << "";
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
    const QString other = m_db->createServer(owner);
    for (const Account &a : { manager, member, target })
        m_db->addMember(server, a);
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
    const SqlResult assigned = m_db->as(who,
        QStringLiteral("insert into member_roles (member_id, role_id) "
                       "select id, ?::uuid from server_members where server_id = ? and user_id = ?"),
        { roles.value(role), server, target.userId });
    QCOMPARE(assigned.state, state);
    if (state.isEmpty()) {
        // Taking it away again follows the same rule.
        QVERIFY(
            m_db->as(who, QStringLiteral("delete from member_roles where role_id = ?"), { roles.value(role) }).ok());
    }
}

void TestRolesAndExtensions::deletingChannelTakesItsRowsAndOrder()
{
    const Account owner = m_db->signUp();
    const QString server = m_db->createServer(owner);
    const QString kept = m_db->createChannel(server);
    const QString gone = m_db->createChannel(server);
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
    const SqlResult left
        = m_db->admin(QStringLiteral("select (select count(*) from messages where channel_id = ?) "
                                     "+ (select count(*) from message_reactions where message_id = ?) "
                                     "+ (select count(*) from channel_last_read where channel_id = ?), "
                                     "(select channel_order = array[?::uuid] from servers where id = ?)"),
            { gone, message, gone, kept, server });
    QCOMPARE(left.rows.first(), (QVariantList { 0, true }));
}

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
    const QString install
        = QStringLiteral("insert into server_extensions (server_id, extension_id, enabled) values (?, ?, true) "
                         "on conflict (server_id, extension_id) do update set enabled = excluded.enabled returning id");
    const QString botMember = QStringLiteral("select count(*) from server_members where server_id = ? and user_id = ?");

    QCOMPARE(m_db->as(member, install, { server, extension }).state, QStringLiteral("42501"));
    m_db->admin(QStringLiteral("update server_roles set permissions = ? where server_id = ?"),
        { kNewRoleMask | kManageExtensions, server });
    const SqlResult installed = m_db->as(member, install, { server, extension });
    QVERIFY2(installed.ok(), qPrintable(installed.message));
    QCOMPARE(m_db->admin(botMember, { server, bot.userId }).value().toInt(), 1);
    // Installing again re-enables the same row.
    QCOMPARE(m_db->as(member, install, { server, extension }).text(), installed.text());

    m_db->admin(QStringLiteral("insert into extension_panel_states (server_id, extension_id, state) "
                               "values (?, ?, '{}')"),
        { server, extension });
    QVERIFY(m_db->as(member, QStringLiteral("delete from server_extensions where id = ?"), { installed.text() }).ok());
    QCOMPARE(m_db->admin(botMember, { server, bot.userId }).value().toInt(), 0);
    QCOMPARE(m_db->admin(QStringLiteral("select count(*) from extension_panel_states where server_id = ?"), { server })
                 .value()
                 .toInt(),
        0);
}
