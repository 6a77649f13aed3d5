/*
 * Checks that the client's rank rules and the database give the same verdict on who may write a
 * channel permission override. One database serves the whole run, while every data row signs up
 * its own accounts and builds its own server, roles and channel in it. The test seeds the stored
 * overrides as admin, feeds the flows functions with the position and mask the database resolves
 * for the actor, and then sends the write as that actor. Both verdicts must equal the row's
 * accepted flag.
 */
#include "tst_override_rights.h"

#include "flows/rank_rules.h"
#include "models/permission.h"
#include "permission_bits.h"
#include "support/backend_main.h"

#include <QTest>

using namespace quenli;
using namespace quenli::testing;

namespace {

constexpr qint64 kManageChannels = 1 << 1;

} // namespace

void TestOverrideRights::initTestCase()
{
    m_db = std::make_unique<SchemaDb>(backend(), QStringLiteral("override_rights"));
    // When initTestCase fails, Qt Test skips the test functions, so none of them runs against a
    // database that did not open.
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->errorString()));
}

void TestOverrideRights::cleanupTestCase()
{
    m_db.reset();
}

// The role order is default, low, mid, top; the manager holds "mid" with
// `mask`. `stored` names the channel's overrides before the write; `target`
// the role written for. A refused write leaves the stored rows as they were.
void TestOverrideRights::overrideWrites_data()
{
    QTest::addColumn<QString>("actor"); // manager or owner
    QTest::addColumn<qint64>("mask");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("target"); // default, low, mid or top
    QTest::addColumn<bool>("remove"); // delete the target's row instead of upserting it
    // A row that removes must give 0 for both masks. The delete does not send them, but the
    // client's side still compares them with the stored row to find the changed bits.
    QTest::addColumn<qint64>("allow");
    QTest::addColumn<qint64>("deny");
    QTest::addColumn<bool>("accepted");

    // The manager's role has these two bits in every row; a row ORs in whatever else it needs.
    const qint64 held = kView | kSend;
    const QString manager = QStringLiteral("manager");
    const QString none = QStringLiteral("none");
    const QString def = QStringLiteral("default");
    const QString low = QStringLiteral("low");
    QTest::newRow("Manage Channels denies a held bit to everyone")
        << manager << (held | kManageChannels) << none << def << false << 0LL << kSend << true;
    QTest::newRow("Manage Roles alone is enough")
        << manager << (held | kManageRoles) << none << def << false << 0LL << kSend << true;
    QTest::newRow("neither Manage Channels nor Manage Roles")
        << manager << held << none << def << false << 0LL << kSend << false;
    QTest::newRow("Manage Channels denied in the channel")
        << manager << (held | kManageChannels) << QStringLiteral("mid loses manage") << low << false << 0LL << kSend
        << false;
    // "hidden" denies View to both default and mid, so the manager cannot see the channel. Holding
    // Manage Channels must not be enough to open it again.
    QTest::newRow("a hidden channel opened to everyone by an allow")
        << manager << (held | kManageChannels) << QStringLiteral("hidden") << def << false << kView << 0LL << false;
    QTest::newRow("a hidden channel opened to everyone by dropping its deny")
        << manager << (held | kManageChannels) << QStringLiteral("hidden") << def << true << 0LL << 0LL << false;
    QTest::newRow("View given by an override is enough")
        << manager << (held | kManageChannels) << QStringLiteral("only mid sees") << low << false << 0LL << kSend
        << true;
    QTest::newRow("allowing a bit the actor lacks")
        << manager << (held | kManageChannels) << none << low << false << kManageMessages << 0LL << false;
    QTest::newRow("denying a bit the actor lacks")
        << manager << (held | kManageChannels) << none << low << false << 0LL << kManageMessages << false;
    // Dropping the row would end the deny of Manage Messages. That changes a bit the manager lacks
    // just as much as writing one, so it is refused like the upsert in the next row.
    QTest::newRow("stopping a deny of a lacked bit by deleting the row")
        << manager << (held | kManageChannels) << QStringLiteral("default denies manage messages") << def << true << 0LL
        << 0LL << false;
    QTest::newRow("stopping a deny of a lacked bit by clearing it")
        << manager << (held | kManageChannels) << QStringLiteral("default denies manage messages") << def << false
        << 0LL << 0LL << false;
    // Attach stands in both the stored and the new allow mask, so it does not count as changed.
    // The deny of Send is the one change, and the manager holds Send.
    QTest::newRow("another's allow of a lacked bit kept while a held bit changes")
        << manager << (held | kManageChannels) << QStringLiteral("default allows attach") << def << false << kAttach
        << kSend << true;
    QTest::newRow("the actor's own rank")
        << manager << (held | kManageChannels) << none << QStringLiteral("mid") << false << 0LL << kSend << false;
    QTest::newRow("a role above") << manager << (held | kManageChannels) << none << QStringLiteral("top") << false
                                  << 0LL << kSend << false;
    QTest::newRow("the owner, in a channel hidden from everyone")
        << QStringLiteral("owner") << held << QStringLiteral("hidden") << def << false << (kView | kManageMessages)
        << 0LL << true;
}

void TestOverrideRights::overrideWrites()
{
    QFETCH(QString, actor);
    QFETCH(qint64, mask);
    QFETCH(QString, stored);
    QFETCH(QString, target);
    QFETCH(bool, remove);
    QFETCH(qint64, allow);
    QFETCH(qint64, deny);
    QFETCH(bool, accepted);
    const Account owner = m_db->signUp();
    const Account manager = m_db->signUp();
    const QString server = m_db->createServer(owner);
    m_db->addMember(server, manager);
    // A braced list is evaluated left to right, so low, mid and top are created in that order, and
    // the expected refusals need them to rank in it. The update on the default role sets its mask
    // and returns its id in one statement.
    const QMap<QString, QString> roles {
        { QStringLiteral("default"),
            m_db->admin(QStringLiteral("update server_roles set permissions = ? where server_id = ? and is_default "
                                       "returning id"),
                    { kView | kSend, server })
                .text() },
        { QStringLiteral("low"), m_db->createRole(server, kView | kSend) },
        { QStringLiteral("mid"), m_db->createRole(server, mask) },
        { QStringLiteral("top"), m_db->createRole(server, kAll) },
    };
    m_db->assignRole(server, manager, roles.value(QStringLiteral("mid")));
    const QString channel = m_db->createChannel(server);
    // Used both to seed overrides and for the actor's own write. An existing row for the same
    // channel and role gets both masks replaced, not merged.
    const QString put = QStringLiteral("insert into channel_permission_overrides (channel_id, role_id, allow, deny) "
                                       "values (?, ?, ?, ?) on conflict (channel_id, role_id) "
                                       "do update set allow = excluded.allow, deny = excluded.deny");
    // Goes through admin because some seeds, such as those on mid, are writes the manager would be
    // refused.
    const auto store = [&](const QString &role, qint64 a, qint64 d) {
        QVERIFY(m_db->admin(put, { channel, roles.value(role), a, d }).ok());
    };
    // "none" matches no branch, which leaves the channel without overrides.
    if (stored == u"hidden") {
        store(QStringLiteral("default"), 0, kView);
        store(QStringLiteral("mid"), 0, kView);
    } else if (stored == u"only mid sees") {
        store(QStringLiteral("default"), 0, kView);
        store(QStringLiteral("mid"), kView, 0);
    } else if (stored == u"mid loses manage") {
        // Both bits are denied, since either one alone would be enough to edit overrides.
        store(QStringLiteral("mid"), 0, kManageChannels | kManageRoles);
    } else if (stored == u"default denies manage messages") {
        store(QStringLiteral("default"), 0, kManageMessages);
    } else if (stored == u"default allows attach") {
        store(QStringLiteral("default"), kAttach, 0);
    }
    // Flattens the channel's overrides to one string of id:allow:deny parts in a fixed order, so
    // two snapshots can be compared as text. string_agg gives null for no rows, which coalesce
    // turns into an empty string.
    const QString rows
        = QStringLiteral("select coalesce(string_agg(role_id || ':' || allow || ':' || deny, ',' "
                         "order by role_id), '') from channel_permission_overrides where channel_id = ?");
    const QString before = m_db->admin(rows, { channel }).text();

    const Account &who = actor == u"owner" ? owner : manager;

    // The client's rules on what the database resolves for the actor.
    const QString roleId = roles.value(target);
    flows::RoleViewer viewer;
    viewer.isOwner = actor == u"owner";
    viewer.highestPosition
        = m_db->admin(QStringLiteral("select app.highest_position(?, ?)"), { server, who.userId }).value().toInt();
    // Must be read after the seeding and before the write, because the stored overrides shape this
    // mask.
    const qint64 channelMask
        = m_db->admin(QStringLiteral("select app.channel_mask(?, ?)"), { channel, who.userId }).value().toLongLong();
    const SqlResult was = m_db->admin(
        QStringLiteral("select allow, deny from channel_permission_overrides where channel_id = ? and role_id = ?"),
        { channel, roleId });
    // A bit counts as changed when its allow or deny state differs from the stored row; a missing
    // row counts as two zero masks. With Attach stored as allowed and a write of allow Attach,
    // deny Send, the first XOR gives 0 and the second gives Send. For a removal both new masks are
    // 0, so the result is the bits the row held.
    const qint64 changed = was.rows.isEmpty()
        ? (allow | deny)
        : (allow ^ was.value(0, 0).toLongLong()) | (deny ^ was.value(0, 1).toLongLong());
    // The refusal functions give a true value when they refuse, hence the negations. The role's
    // rank comes from its place in the server's role_order.
    bool client = !flows::channelOverridesRefusal(viewer, channelMask)
        && flows::mayManageRole(viewer,
            m_db->admin(QStringLiteral("select array_to_string(role_order, ',') from servers where id = ?"), { server })
                .text()
                .split(u','),
            roleId);
    // Walks the 64 bits of the mask and asks about the changed ones alone, so a bit that stays as
    // it was cannot cause a refusal even if the actor lacks it.
    for (int bit = 0; bit < 64; ++bit) {
        if (models::Permissions::isBitSet(changed, bit) && flows::overrideBitRefusal(viewer, channelMask, bit))
            client = false;
    }
    // Compared before the write: if the client's verdict is wrong, the test ends here and the
    // database is not asked.
    QCOMPARE(client, accepted);

    const SqlResult result = remove
        ? m_db->as(who, QStringLiteral("delete from channel_permission_overrides where channel_id = ? and role_id = ?"),
            { channel, roles.value(target) })
        : m_db->as(who, put, { channel, roles.value(target), allow, deny });
    QCOMPARE(result.ok(), accepted);
    if (!accepted) {
        // 42501 is PostgreSQL's insufficient_privilege. Checking it keeps a failure of another
        // kind, such as a broken constraint, from passing as a refusal.
        QCOMPARE(result.state, QStringLiteral("42501"));
        QCOMPARE(m_db->admin(rows, { channel }).text(), before);
    }
}
