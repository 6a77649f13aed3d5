/*
 * Runs one table of actions, actors and bits against both the client's flows functions and the
 * database, and requires each to give the expected answer. Every row makes new accounts and a new
 * server, gives the actor its bits, works out by hand what the client would know, and then
 * performs the action as the actor. The Act value ties this together, since it picks the row's
 * label, the client's check and the SQL statement. The rows share one SchemaDb, opened before the
 * first and dropped after the last.
 */
#include "tst_rank_table.h"

#include "flows/rank_rules.h"
#include "models/permission.h"
#include "permission_bits.h"
#include "support/backend_main.h"

#include <QTest>

using namespace quenli;
using namespace quenli::testing;

namespace {

constexpr qint64 kManageChannels = 1 << 1;

// The values index the names array in the data function, so their order must match it. A new value
// needs a label there and a case in the switch.
enum class Act { CreateRole, GrantKickToLow, AssignLow, DenySendToEveryone, AllowManageMessages, Kick, Ban };

} // namespace

// Test data columns store values by metatype, which is what lets addColumn and QFETCH carry an
// Act. The macro has to stand at global scope.
Q_DECLARE_METATYPE(Act)

void TestRankTable::initTestCase()
{
    m_db = std::make_unique<SchemaDb>(backend(), QStringLiteral("rank_table"));
    // A failure here makes Qt Test skip the table instead of running it without a database.
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->errorString()));
}

void TestRankTable::cleanupTestCase()
{
    m_db.reset();
}

// The role order is default, low, mid, top. The actor is the owner, or holds
// top (the highest role), mid (a middle manager) or low (the lowest role
// above the default one), or holds no role and gets `bits` through the
// default role. Their role holds View, Send and `bits`; the member acted on
// holds no role.
void TestRankTable::clientAndServerAgree_data()
{
    QTest::addColumn<Act>("act");
    QTest::addColumn<QString>("actor");
    QTest::addColumn<qint64>("bits");
    QTest::addColumn<bool>("allowed");

    struct Row {
        Act act;
        const char *actor;
        qint64 bits;
        bool allowed;
    };
    const qint64 mr = kManageRoles;
    const qint64 mc = kManageChannels;
    // The rows vary one condition at a time. Granting Kick is refused to top with Manage Roles
    // alone and with Kick alone, and allowed with both. The owner passes with no bits at all,
    // while "default only" is refused even with the bits, because it has no rank above the default
    // role.
    const Row rows[] = {
        { Act::CreateRole, "owner", 0, true },
        { Act::CreateRole, "top", 0, false },
        { Act::CreateRole, "top", mr, true },
        { Act::CreateRole, "mid", mr, true },
        { Act::CreateRole, "low", mr, true },
        { Act::CreateRole, "default only", mr, false },
        { Act::GrantKickToLow, "owner", 0, true },
        { Act::GrantKickToLow, "top", mr, false },
        { Act::GrantKickToLow, "top", kKick, false },
        { Act::GrantKickToLow, "top", mr | kKick, true },
        { Act::GrantKickToLow, "mid", mr | kKick, true },
        { Act::GrantKickToLow, "low", mr | kKick, false },
        { Act::GrantKickToLow, "default only", mr | kKick, false },
        { Act::AssignLow, "owner", 0, true },
        { Act::AssignLow, "top", 0, false },
        { Act::AssignLow, "top", mr, true },
        { Act::AssignLow, "mid", mr, true },
        { Act::AssignLow, "low", mr, false },
        { Act::AssignLow, "default only", mr, false },
        { Act::DenySendToEveryone, "owner", 0, true },
        { Act::DenySendToEveryone, "top", 0, false },
        { Act::DenySendToEveryone, "top", mc, true },
        { Act::DenySendToEveryone, "top", mr, true },
        { Act::DenySendToEveryone, "mid", mc, true },
        { Act::DenySendToEveryone, "low", mc, true },
        { Act::DenySendToEveryone, "default only", mc, false },
        { Act::AllowManageMessages, "owner", 0, true },
        { Act::AllowManageMessages, "top", mc, false },
        { Act::AllowManageMessages, "top", mc | kManageMessages, true },
        { Act::AllowManageMessages, "mid", mc | kManageMessages, true },
        { Act::AllowManageMessages, "low", mc | kManageMessages, true },
        { Act::AllowManageMessages, "default only", mc | kManageMessages, false },
        { Act::Kick, "owner", 0, true },
        { Act::Kick, "top", 0, false },
        { Act::Kick, "top", kKick, true },
        { Act::Kick, "mid", kKick, true },
        { Act::Kick, "low", kKick, true },
        { Act::Kick, "default only", kKick, false },
        { Act::Ban, "owner", 0, true },
        { Act::Ban, "top", 0, false },
        { Act::Ban, "top", kBan, true },
        { Act::Ban, "mid", kBan, true },
        { Act::Ban, "low", kBan, true },
        { Act::Ban, "default only", kBan, false },
    };
    const char *names[] = { "create a role", "grant Kick to the low role", "assign the low role",
        "deny Send to everyone", "allow Manage Messages to everyone", "kick", "ban" };
    // Builds names such as "kick: top with bits 0", so a failing row can be told from its label.
    for (const Row &row : rows)
        QTest::addRow("%s: %s with bits %lld", names[int(row.act)], row.actor, row.bits)
            << row.act << QString::fromLatin1(row.actor) << row.bits << row.allowed;
}

void TestRankTable::clientAndServerAgree()
{
    QFETCH(Act, act);
    QFETCH(QString, actor);
    QFETCH(qint64, bits);
    QFETCH(bool, allowed);
    const Account owner = m_db->signUp();
    const Account member = m_db->signUp();
    const Account target = m_db->signUp();
    const QString server = m_db->createServer(owner);
    // Here the bits go to the default role, so the actor holds them without outranking anyone.
    const bool viaDefault = actor == u"default only";
    const qint64 base = kView | kSend;
    const QString everyone
        = m_db->admin(QStringLiteral("update server_roles set permissions = ? where server_id = ? and is_default "
                                     "returning id"),
                  { viaDefault ? base | bits : base, server })
              .text();
    // The three roles start with equal masks and differ only in rank, which follows the order they
    // are created in.
    const QString low = m_db->createRole(server, base);
    const QString mid = m_db->createRole(server, base);
    const QString top = m_db->createRole(server, base);
    const QStringList order { everyone, low, mid, top };
    // The client's positions below are computed from this list. If the database ranked the roles
    // differently, the two sides would be judging different situations, so the test stops here.
    QCOMPARE(
        m_db->admin(QStringLiteral("select array_to_string(role_order, ',') from servers where id = ?"), { server })
            .text(),
        order.join(u','));
    const QString memberId = m_db->addMember(server, member);
    // This is the id of the membership row, which role assignment and the kick use. The ban names
    // the account's user id instead.
    const QString targetId = m_db->addMember(server, target);
    const QString channel = m_db->createChannel(server);
    // The actor's own role, with the bits the row gives it.
    const QMap<QString, QString> held { { QStringLiteral("low"), low }, { QStringLiteral("mid"), mid },
        { QStringLiteral("top"), top } };
    // The owner and "default only" are not in the map and get no role.
    if (held.contains(actor)) {
        m_db->admin(
            QStringLiteral("update server_roles set permissions = ? where id = ?"), { base | bits, held.value(actor) });
        m_db->assignRole(server, member, held.value(actor));
    }
    Q_UNUSED(memberId);
    const bool isOwner = actor == u"owner";
    const Account &who = isOwner ? owner : member;

    // The client's answer, from what its holders would hold.
    flows::RoleViewer viewer;
    viewer.isOwner = isOwner;
    // Positions count from 1: default is 1, low 2, mid 3 and top 4. For low, indexOf gives 1 and
    // the addition makes it 2. The owner gets a number far above these.
    viewer.highestPosition = isOwner ? 999999 : held.contains(actor) ? int(order.indexOf(held.value(actor))) + 1 : 1;
    // The default role holds at most these same bits, so the actor's own role combined with it
    // still gives base | bits.
    const qint64 serverMask = isOwner ? kAll : base | bits;
    // No overrides: the channel mask is the server-level one.
    const qint64 channelMask = serverMask;
    models::Role lowRole;
    lowRole.id = low;
    lowRole.serverId = server;
    lowRole.permissions = base;
    bool client = false;
    SqlResult result;
    // Like the other statements here it ends in a returning clause, so an accepted write yields
    // exactly one row, which the last check counts.
    const QString upsert
        = QStringLiteral("insert into channel_permission_overrides (channel_id, role_id, allow, deny) "
                         "values (?, ?, ?, ?) on conflict (channel_id, role_id) "
                         "do update set allow = excluded.allow, deny = excluded.deny returning role_id");
    switch (act) {
    case Act::CreateRole:
        client = !flows::createRoleRefusal(viewer, serverMask);
        // Sends the mask the client's own code picks for this viewer, so the choice of mask is put
        // to the database as well as the right to create.
        result = m_db->as(who,
            QStringLiteral("insert into server_roles (server_id, name, permissions) values (?, 'New', ?) returning id"),
            { server, flows::newRoleMaskFor(viewer, serverMask) });
        break;
    case Act::GrantKickToLow:
        // Two questions must both pass: whether the actor may edit the low role, and whether it
        // may hand out Kick. The low actor fails although it holds both bits, since the role is
        // its own.
        client = !flows::roleEditRefusal(viewer, serverMask, order, lowRole)
            && !flows::roleBitRefusal(viewer, serverMask, models::Permission::KickMembers);
        // The OR in SQL adds Kick and keeps the role's other bits.
        result = m_db->as(who,
            QStringLiteral("update server_roles set permissions = permissions | ? where id = ? returning id"),
            { kKick, low });
        break;
    case Act::AssignLow:
        client = !flows::assignRoleRefusal(viewer, serverMask, order, lowRole, 1);
        result = m_db->as(who,
            QStringLiteral("insert into member_roles (member_id, role_id) values (?, ?) returning role_id"),
            { targetId, low });
        break;
    case Act::DenySendToEveryone:
    case Act::AllowManageMessages: {
        const bool deny = act == Act::DenySendToEveryone;
        // This is a bit's index, as overrideBitRefusal expects, while kSend and kManageMessages in
        // the write below are masks.
        const int bit = deny ? models::Permission::SendMessages : models::Permission::ManageMessages;
        client = !flows::channelOverridesRefusal(viewer, channelMask) && flows::mayManageRole(viewer, order, everyone)
            && !flows::overrideBitRefusal(viewer, channelMask, bit);
        // Denying sends allow 0 and deny Send; allowing sends allow Manage Messages and deny 0.
        result = m_db->as(who, upsert, { channel, everyone, deny ? 0 : kManageMessages, deny ? kSend : 0 });
        break;
    }
    case Act::Kick:
    case Act::Ban: {
        // Neither action depends on Manage Roles, so it is left false for every actor.
        const flows::ModerationRights rights { .manageRoles = false,
            .kickMembers = isOwner || (serverMask & kKick) != 0,
            .banMembers = isOwner || (serverMask & kBan) != 0 };
        // The target holds no role and so stands at position 1. An actor with low is at 2 and
        // outranks it; "default only" is also at 1 and does not, so it is refused even with the
        // bit.
        const flows::MemberActions actions
            = flows::memberActionsFor(viewer, rights, { .isSelf = false, .isOwner = false, .highestPosition = 1 });
        client = act == Act::Kick ? actions.kick : actions.ban;
        result = act == Act::Kick
            ? m_db->as(who, QStringLiteral("delete from server_members where id = ? returning id"), { targetId })
            : m_db->as(who,
                QStringLiteral("insert into server_bans (server_id, user_id, banned_by) values (?, ?, ?) "
                               "returning id"),
                { server, target.userId, who.userId });
        break;
    }
    }
    // Checked apart from the database's answer, so a failure shows which of the two sides departs
    // from the table.
    QCOMPARE(client, allowed);
    // A refusal may also come as a write that touches no row.
    QCOMPARE(result.ok() && result.rows.size() == 1, allowed);
}
