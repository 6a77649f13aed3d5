/*
 * Exercises how the schema combines role masks and per-channel overrides into a member's
 * permissions, and how that result decides who can read a channel and the rows that hang on it.
 * channelMask() checks the arithmetic by calling the SQL function directly; the other tests check
 * its effect by querying as different users. They build a new server each time through the shared
 * connection, write roles, overrides and messages as the superuser, and then read through as(), so
 * the policies apply only to the step being tested.
 */
#include "tst_channel_permissions.h"

#include "permission_bits.h"
#include "support/backend_main.h"

#include <QTest>
#include <QUuid>

using namespace quenli::testing;

namespace {

// Marks a missing override row. It has to differ from 0, because an override that allows nothing
// is a case of its own.
constexpr qint64 kNoOverride = -1;

} // namespace

void TestChannelPermissions::initTestCase()
{
    m_db = std::make_unique<SchemaDb>(backend(), QStringLiteral("permissions"));
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->errorString()));
}

void TestChannelPermissions::cleanupTestCase()
{
    m_db.reset();
}

// A member with up to two roles A and B in a channel; an allow of -1 means the
// role has no override there.
void TestChannelPermissions::channelMask_data()
{
    // The rows fix the order of the calculation. The base is the default role's mask, changed by
    // that role's override. Then the denies of the member's roles are taken away, and last their
    // allows are added, together with the bits of their own masks that their override does not
    // deny.
    QTest::addColumn<qint64>("defaultMask");
    QTest::addColumn<qint64>("defaultAllow");
    QTest::addColumn<qint64>("defaultDeny");
    QTest::addColumn<int>("roles");
    QTest::addColumn<qint64>("roleMask");
    QTest::addColumn<qint64>("aAllow");
    QTest::addColumn<qint64>("aDeny");
    QTest::addColumn<qint64>("bAllow");
    QTest::addColumn<qint64>("bDeny");
    QTest::addColumn<qint64>("expected");

    // With roles at 0, the role mask and the four columns for A and B are not used.
    QTest::newRow("no roles, no overrides") << (kView | kSend) << kNoOverride << 0LL << 0 << 0LL << kNoOverride << 0LL
                                            << kNoOverride << 0LL << (kView | kSend);
    // The override turns view and send into view and attach: send is denied, attach is added.
    QTest::newRow("default override applies without roles")
        << (kView | kSend) << kAttach << kSend << 0 << 0LL << kNoOverride << 0LL << kNoOverride << 0LL
        << (kView | kAttach);
    // The default deny leaves only view in the base, then the role brings send back, as nothing
    // denies it there.
    QTest::newRow("role mask without override wins over a default deny")
        << (kView | kSend) << 0LL << kSend << 1 << kSend << kNoOverride << 0LL << kNoOverride << 0LL << (kView | kSend);
    // A bit set in neither mask of the role's override inherits the role's own setting.
    QTest::newRow("role override keeps the role's other bits")
        << kView << kNoOverride << 0LL << 1 << (kSend | kPin) << kAttach << 0LL << kNoOverride << 0LL
        << (kView | kSend | kPin | kAttach);
    // Send is in both masks and is lost from both: the base keeps view, the role keeps pin.
    QTest::newRow("role override deny removes the role's bit and the base's")
        << (kView | kSend) << kNoOverride << 0LL << 1 << (kSend | kPin) << 0LL << kSend << kNoOverride << 0LL
        << (kView | kPin);
    // Both roles have an empty mask, so send can only come from A's override; it survives B's deny
    // because allows are added after denies.
    QTest::newRow("one role allows what another denies")
        << kView << kNoOverride << 0LL << 2 << 0LL << kSend << 0LL << 0LL << kSend << (kView | kSend);
}

void TestChannelPermissions::channelMask()
{
    QFETCH(qint64, defaultMask);
    QFETCH(qint64, defaultAllow);
    QFETCH(qint64, defaultDeny);
    QFETCH(int, roles);
    QFETCH(qint64, roleMask);
    QFETCH(qint64, aAllow);
    QFETCH(qint64, aDeny);
    QFETCH(qint64, bAllow);
    QFETCH(qint64, bDeny);
    QFETCH(qint64, expected);
    const Account owner = m_db->signUp();
    const Account member = m_db->signUp();
    const QString server = m_db->createServer(owner);
    m_db->addMember(server, member);
    const QString channel = m_db->createChannel(server);
    const QString override = QStringLiteral(
        "insert into channel_permission_overrides (channel_id, role_id, allow, deny) values (?, ?, ?, ?)");
    // The server already has its default role, so that one is updated and its id returned for the
    // override below.
    const QString defaultRole
        = m_db->admin(QStringLiteral("update server_roles set permissions = ? where server_id = ? and is_default "
                                     "returning id"),
                  { defaultMask, server })
              .text();
    if (defaultAllow != kNoOverride)
        m_db->admin(override, { channel, defaultRole, defaultAllow, defaultDeny });
    const qint64 allows[] = { aAllow, bAllow };
    const qint64 denies[] = { aDeny, bDeny };
    // Role number i takes the i-th allow and deny; the arrays hold two entries, so a data row must
    // not ask for more than two roles. Both roles share roleMask.
    for (int i = 0; i < roles; ++i) {
        const QString role = m_db->createRole(server, roleMask);
        m_db->assignRole(server, member, role);
        if (allows[i] != kNoOverride)
            m_db->admin(override, { channel, role, allows[i], denies[i] });
    }
    QCOMPARE(
        m_db->admin(QStringLiteral("select app.channel_mask(?, ?)"), { channel, member.userId }).value().toLongLong(),
        expected);
    // The owner's mask ignores roles and overrides: the lowest 21 bits are set (2^21 - 1 =
    // 2097151) in each data row, even where the default role is denied something.
    QCOMPARE(
        m_db->admin(QStringLiteral("select app.channel_mask(?, ?)"), { channel, owner.userId }).value().toLongLong(),
        2097151LL);
}

// Follows one channel from visible to hidden while a second one, left without overrides, serves as
// the control.
void TestChannelPermissions::viewIsEnforcedThroughOverrides()
{
    const Account owner = m_db->signUp();
    const Account member = m_db->signUp();
    const Account outsider = m_db->signUp();
    const QString server = m_db->createServer(owner);
    m_db->addMember(server, member);
    const QString open = m_db->createChannel(server);
    const QString closed = m_db->createChannel(server);
    // Without view in the default role, channels stay visible until they get overrides.
    const QString everyone = m_db->admin(QStringLiteral("update server_roles set permissions = ? where server_id = ? "
                                                        "returning id"),
                                     { kSend, server })
                                 .text();
    const QString visible = QStringLiteral("select count(*) from channels where id = ?");
    QCOMPARE(m_db->as(member, visible, { closed }).value().toInt(), 1);
    // Allow and deny are both 0, so this override changes no bit. Its mere presence makes the role
    // mask count for this channel, and that mask has send but not view.
    m_db->admin(QStringLiteral("insert into channel_permission_overrides (channel_id, role_id, allow, deny) "
                               "values (?, ?, 0, 0)"),
        { closed, everyone });
    // Written by the superuser so that there is a message to hide; with an empty channel, the
    // count of 0 below would prove nothing.
    m_db->admin(QStringLiteral("insert into messages (channel_id, user_id, content) values (?, ?, 'secret')"),
        { closed, owner.userId });
    QCOMPARE(m_db->as(member, visible, { closed }).value().toInt(), 0);
    QCOMPARE(m_db->as(member, QStringLiteral("select count(*) from messages where channel_id = ?"), { closed })
                 .value()
                 .toInt(),
        0);
    // The member's mask does include send, so the refusal shows that posting also requires seeing
    // the channel.
    QCOMPARE(m_db->as(member, QStringLiteral("insert into messages (channel_id, user_id, content) values (?, ?, 'x')"),
                     { closed, member.userId })
                 .state,
        QStringLiteral("42501"));
    QCOMPARE(m_db->as(member, visible, { open }).value().toInt(), 1);
    QCOMPARE(m_db->as(owner, visible, { closed }).value().toInt(), 1);
    // A channel without overrides is open to members only, not to anyone signed in.
    QCOMPARE(m_db->as(outsider, visible, { open }).value().toInt(), 0);
}

// Who reads a channel, its messages and their reactions: each of these tables'
// policies asks whether the channel is visible, so all three answer alike.
// Role R holds view; "default hides" denies view to the default role in the
// channel, "R hides" denies it to R.
void TestChannelPermissions::channelReaders_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("overrides");
    QTest::addColumn<bool>("reads");

    QTest::newRow("owner, channel hidden from everyone")
        << QStringLiteral("owner") << QStringLiteral("default hides") << true;
    // Ownership alone has to be enough, as there is no membership row yet.
    QTest::newRow("owner before joining") << QStringLiteral("owner before joining") << QStringLiteral("none") << true;
    QTest::newRow("owner before joining, channel hidden")
        << QStringLiteral("owner before joining") << QStringLiteral("default hides") << true;
    QTest::newRow("member") << QStringLiteral("member") << QStringLiteral("none") << true;
    QTest::newRow("member, channel hidden from everyone")
        << QStringLiteral("member") << QStringLiteral("default hides") << false;
    QTest::newRow("member without R, channel hidden from R")
        << QStringLiteral("member") << QStringLiteral("R hides") << true;
    // R has no override here, so its own view bit outweighs the deny on the default role.
    QTest::newRow("member with R, channel hidden from everyone")
        << QStringLiteral("member with R") << QStringLiteral("default hides") << true;
    // A deny on R also removes the view that the default role grants, so holding R makes this
    // member see less than one without it.
    QTest::newRow("member with R, channel hidden from R")
        << QStringLiteral("member with R") << QStringLiteral("R hides") << false;
    QTest::newRow("outsider") << QStringLiteral("outsider") << QStringLiteral("none") << false;
    QTest::newRow("signed in without a profile") << QStringLiteral("no profile") << QStringLiteral("none") << false;
}

void TestChannelPermissions::channelReaders()
{
    QFETCH(QString, reader);
    QFETCH(QString, overrides);
    QFETCH(bool, reads);
    const Account owner = m_db->signUp();
    // A server is written before its owner's membership.
    const QString server = reader == u"owner before joining"
        ? m_db->admin(QStringLiteral("insert into servers (name, owner_id) values ('Early', ?) returning id"),
                  { owner.userId })
              .text()
        : m_db->createServer(owner);
    const QString everyone = m_db->admin(QStringLiteral("update server_roles set permissions = ? "
                                                        "where server_id = ? and is_default returning id"),
                                     { kView | kSend, server })
                                 .text();
    // Created for each data row, even if the reader does not hold it, because "R hides" needs a
    // role to refer to.
    const QString role = m_db->createRole(server, kView);
    const QString channel = m_db->createChannel(server);
    Account who = owner;
    if (reader.startsWith(u"member")) {
        who = m_db->signUp();
        m_db->addMember(server, who);
        if (reader == u"member with R")
            m_db->assignRole(server, who, role);
    } else if (reader == u"outsider") {
        who = m_db->signUp();
    } else if (reader == u"no profile") {
        // A random id gives claims that match no users row. The empty userId also skips the direct
        // helper check at the end, which needs a user.
        who.authId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        who.userId.clear();
    }
    const QString hide
        = QStringLiteral("insert into channel_permission_overrides (channel_id, role_id, deny) values (?, ?, ?)");
    if (overrides == u"default hides")
        m_db->admin(hide, { channel, everyone, kView });
    else if (overrides == u"R hides")
        m_db->admin(hide, { channel, role, kView });
    const QString message = m_db->admin(QStringLiteral("insert into messages (channel_id, user_id, content) "
                                                       "values (?, ?, 'hello') returning id"),
                                    { channel, owner.userId })
                                .text();
    // Checked at once: if the reaction were missing, the rows that expect 0 would pass without
    // testing anything.
    QVERIFY(m_db->admin(QStringLiteral("insert into message_reactions (message_id, message_table, user_id, emoji) "
                                       "values (?, 'messages', ?, 'ok')"),
                    { message, owner.userId })
                .ok());

    // Each query below looks for one known row, so a visible channel gives a count of 1 and a
    // hidden one 0.
    const int expected = reads ? 1 : 0;
    QCOMPARE(m_db->as(who, QStringLiteral("select count(*) from channels where id = ?"), { channel }).value().toInt(),
        expected);
    QCOMPARE(m_db->as(who, QStringLiteral("select count(*) from messages where id = ?"), { message }).value().toInt(),
        expected);
    QCOMPARE(m_db->as(who, QStringLiteral("select count(*) from message_reactions where message_id = ?"), { message })
                 .value()
                 .toInt(),
        expected);
    // The helper the policies share, asked directly for this reader and as the superuser.
    if (!who.userId.isEmpty())
        QCOMPARE(m_db->admin(QStringLiteral("select app.channel_visible(?, ?, ?)"), { channel, server, who.userId })
                     .value()
                     .toBool(),
            reads);
}

// A voice channel's occupants are hidden along with the channel, except that a user still sees
// their own seat.
void TestChannelPermissions::hiddenVoiceChannelHidesItsOccupants()
{
    const Account owner = m_db->signUp();
    const Account member = m_db->signUp();
    const Account staff = m_db->signUp();
    const QString server = m_db->createServer(owner);
    m_db->addMember(server, member);
    m_db->addMember(server, staff);
    const QString open = m_db->createChannel(server, QStringLiteral("voice"));
    const QString hidden = m_db->createChannel(server, QStringLiteral("voice"));
    // Looks up the default role and denies it view in a single statement.
    m_db->admin(QStringLiteral("insert into channel_permission_overrides (channel_id, role_id, deny) "
                               "select ?, id, ? from server_roles where server_id = ? and is_default"),
        { hidden, kView, server });
    const QString sit = QStringLiteral("insert into voice_participants (user_id, channel_id) values (?, ?)");
    m_db->admin(sit, { owner.userId, hidden });
    // Seated before the channel was closed to them.
    m_db->admin(sit, { staff.userId, hidden });
    m_db->admin(sit, { member.userId, open });
    // Sorted, so that the joined ids can be compared as one string. Without rows string_agg gives
    // null, which text() turns into an empty string.
    const QString seen = QStringLiteral("select string_agg(user_id::text, ',' order by user_id) "
                                        "from voice_participants where channel_id = ?");
    QCOMPARE(m_db->as(member, seen, { hidden }).text(), QString());
    QCOMPARE(m_db->as(member, seen, { open }).text(), member.userId);
    // Only their own seat shows, although the owner sits there too.
    QCOMPARE(m_db->as(staff, seen, { hidden }).text(), staff.userId);
    QStringList both { owner.userId, staff.userId };
    // Sorting the lower-case id texts gives the same order as the query's sort by uuid.
    both.sort();
    QCOMPARE(m_db->as(owner, seen, { hidden }).text(), both.join(u','));
    // The occupant can still leave.
    QVERIFY(m_db->as(staff, QStringLiteral("delete from voice_participants where user_id = ? returning user_id"),
                    { staff.userId })
                .ok());
    // The delete above would also report success with no row matched; that only the owner is left
    // proves the seat was given up.
    QCOMPARE(m_db->admin(seen, { hidden }).text(), owner.userId);
}
