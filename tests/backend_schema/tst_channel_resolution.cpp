/*
 * Runs one table of channel set-ups through two resolvers and requires the same answer from both.
 * Each row builds its own accounts, server, roles and overrides in the shared SchemaDb and asks
 * the database's SQL functions for the reader's mask and visibility. It then loads the same rows
 * into client models and puts the same questions to the providers functions. The expected mask and
 * visible values sit in the row, so a rule it covers cannot change on one side alone. Visibility
 * is checked apart from the mask, because a zero mask can still go with a visible channel.
 */
#include "tst_channel_resolution.h"

#include "models/permission.h"
#include "permission_bits.h"
#include "providers/permission_resolution.h"
#include "support/backend_main.h"

#include <QJsonObject>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;

namespace {

// One role's entry in the channel: none when the role has no override there.
struct Entry {
    // While this is false no override row is inserted, and allow and deny are ignored.
    bool present = false;
    qint64 allow = 0;
    qint64 deny = 0;
};

Entry none()
{
    return {};
}

// entry(0, 0) is not the same as none(): it inserts a real row with empty masks, which can change
// whether the channel is visible.
Entry entry(qint64 allow, qint64 deny)
{
    return { true, allow, deny };
}

} // namespace

// Lets a test column hold an Entry and QFETCH take it back. The macro specialises a Qt template,
// so it has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Entry)

void TestChannelResolution::initTestCase()
{
    m_db = std::make_unique<SchemaDb>(backend(), QStringLiteral("resolution"));
    // A failure here makes Qt Test skip the test function, so the rows can use m_db without
    // checking it again.
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->errorString()));
}

void TestChannelResolution::cleanupTestCase()
{
    m_db.reset();
}

// The reader is the owner, a member or someone outside the server. The
// member holds `held` of roles A and B (0, 1 or 2); each role and the default
// role may have an entry in the channel. `elsewhere` gives another channel an
// override, so the server has overrides even when this channel has none.
void TestChannelResolution::clientAndDatabaseAgree_data()
{
    // Each row must stream its values in this order and with these types. Masks are qint64, hence
    // 0LL for an empty one, while held takes a plain int.
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("hasDefault");
    QTest::addColumn<qint64>("defaultMask");
    QTest::addColumn<Entry>("defaultEntry");
    QTest::addColumn<int>("held");
    QTest::addColumn<qint64>("aMask");
    QTest::addColumn<Entry>("aEntry");
    QTest::addColumn<qint64>("bMask");
    QTest::addColumn<Entry>("bEntry");
    QTest::addColumn<bool>("elsewhere");
    QTest::addColumn<qint64>("mask");
    QTest::addColumn<bool>("visible");

    const qint64 d = kView | kSend;
    const QString member = QStringLiteral("member");
    // The owner gets kAll although the default role's entry denies view.
    QTest::newRow("owner, channel hidden from everyone") << QStringLiteral("owner") << true << d << entry(0, kView) << 0
                                                         << 0LL << none() << 0LL << none() << false << kAll << true;
    // The default role would give view and send, but an account that never joined gets mask 0 and
    // doesn't see the channel.
    QTest::newRow("non-member") << QStringLiteral("outsider") << true << d << none() << 0 << 0LL << none() << 0LL
                                << none() << true << 0LL << false;
    // Mask 0 and yet visible: while the channel has no entries, a member sees it without holding
    // the view bit. The override in the other channel must not change that.
    QTest::newRow("no default role, no roles")
        << member << false << 0LL << none() << 0 << 0LL << none() << 0LL << none() << true << 0LL << true;
    QTest::newRow("no default role, a role with view")
        << member << false << 0LL << none() << 1 << kView << none() << 0LL << none() << true << kView << true;
    QTest::newRow("no overrides anywhere")
        << member << true << d << none() << 0 << 0LL << none() << 0LL << none() << false << d << true;
    QTest::newRow("no overrides here, some elsewhere")
        << member << true << d << none() << 0 << 0LL << none() << 0LL << none() << true << d << true;
    // The default mask is view and send; the entry takes send away and adds attach, which leaves
    // view and attach. The brackets are needed because << binds tighter than |.
    QTest::newRow("default entry allows and denies") << member << true << d << entry(kAttach, kSend) << 0 << 0LL
                                                     << none() << 0LL << none() << false << (kView | kAttach) << true;
    // Losing view hides the channel but clears no other bit, so send is still in the expected
    // mask.
    QTest::newRow("default entry denies view")
        << member << true << d << entry(0, kView) << 0 << 0LL << none() << 0LL << none() << false << kSend << false;
    QTest::newRow("empty default entry, default with view")
        << member << true << d << entry(0, 0) << 0 << 0LL << none() << 0LL << none() << false << d << true;
    // The empty entry leaves the mask at send, but its presence makes the view bit count, so the
    // channel is hidden. Compare the row without a default role, where nothing is granted and the
    // channel still shows.
    QTest::newRow("empty default entry, default without view")
        << member << true << kSend << entry(0, 0) << 0 << 0LL << none() << 0LL << none() << false << kSend << false;
    // The default entry cuts view and send down to send, then role A, which has no entry here,
    // brings view back from its own mask.
    QTest::newRow("role without entry adds its mask over a default deny")
        << member << true << d << entry(0, kView) << 1 << kView << none() << 0LL << none() << false << d << true;
    QTest::newRow("role entry allows, the role's other bits stay")
        << member << true << d << none() << 1 << kPin << entry(kAttach, 0) << 0LL << none() << false
        << (d | kPin | kAttach) << true;
    // The deny reaches both the role's mask and what the default role gave: view and send plus
    // send and pin, less send, is view and pin.
    QTest::newRow("role entry denies its own bit and the base's")
        << member << true << d << none() << 1 << (kSend | kPin) << entry(0, kSend) << 0LL << none() << false
        << (kView | kPin) << true;
    QTest::newRow("role entry denies view")
        << member << true << d << none() << 1 << 0LL << entry(0, kView) << 0LL << none() << false << kSend << false;
    QTest::newRow("empty role entry") << member << true << d << none() << 1 << kPin << entry(0, 0) << 0LL << none()
                                      << false << (d | kPin) << true;
    // With held at 0 the member has neither role, so role A's deny must not touch the result.
    QTest::newRow("entry of a role the member lacks")
        << member << true << d << none() << 0 << 0LL << entry(0, kView) << 0LL << none() << false << d << true;
    // Allow wins over deny between roles: A removes send, B grants it, and the full default mask
    // remains whichever role is looked at first.
    QTest::newRow("one role allows what another denies")
        << member << true << d << none() << 2 << 0LL << entry(0, kSend) << 0LL << entry(kSend, 0) << false << d << true;
    // The default gives only send. A's entry denies view, but B has no entry and view in its mask,
    // so the result is view and send: one role's deny doesn't cancel what another role brings.
    QTest::newRow("two roles, one hides and one shows")
        << member << true << kSend << entry(0, kView) << 2 << 0LL << entry(0, kView) << kView << none() << false
        << (kView | kSend) << true;
}

void TestChannelResolution::clientAndDatabaseAgree()
{
    QFETCH(QString, reader);
    QFETCH(bool, hasDefault);
    QFETCH(qint64, defaultMask);
    QFETCH(Entry, defaultEntry);
    QFETCH(int, held);
    QFETCH(qint64, aMask);
    QFETCH(Entry, aEntry);
    QFETCH(qint64, bMask);
    QFETCH(Entry, bEntry);
    QFETCH(bool, elsewhere);
    QFETCH(qint64, mask);
    QFETCH(bool, visible);

    // Every row signs up new accounts and makes a new server, so nothing left in the shared
    // database by an earlier row can affect it.
    const Account owner = m_db->signUp();
    const Account member = m_db->signUp();
    const QString server = m_db->createServer(owner);
    const QString memberId = m_db->addMember(server, member);
    const QString channel = m_db->createChannel(server);
    const QString other = m_db->createChannel(server);
    // Relies on createServer having made a default role. The update sets its mask and hands back
    // its id, which the override and the later delete need.
    const QString everyone
        = m_db->admin(QStringLiteral("update server_roles set permissions = ? where server_id = ? and is_default "
                                     "returning id"),
                  { defaultMask, server })
              .text();
    const QString a = m_db->createRole(server, aMask);
    const QString b = m_db->createRole(server, bMask);
    if (held >= 1)
        m_db->assignRole(server, member, a);
    if (held >= 2)
        m_db->assignRole(server, member, b);
    const auto put = [&](const QString &channelId, const QString &role, const Entry &e) {
        if (e.present)
            QVERIFY(m_db->admin(QStringLiteral("insert into channel_permission_overrides (channel_id, role_id, allow, "
                                               "deny) values (?, ?, ?, ?)"),
                            { channelId, role, e.allow, e.deny })
                        .ok());
    };
    put(channel, everyone, defaultEntry);
    put(channel, a, aEntry);
    put(channel, b, bEntry);
    if (elsewhere)
        put(other, a, entry(0, kView));
    if (!hasDefault)
        QVERIFY(m_db->admin(QStringLiteral("delete from server_roles where id = ?"), { everyone }).ok());
    const Account outsider = m_db->signUp();
    const Account &who = reader == u"owner" ? owner : reader == u"member" ? member : outsider;

    // The database's answers.
    QCOMPARE(m_db->admin(QStringLiteral("select app.channel_mask(?, ?)"), { channel, who.userId }).value().toLongLong(),
        mask);
    QCOMPARE(m_db->admin(QStringLiteral("select app.channel_visible(?, ?, ?)"), { channel, server, who.userId })
                 .value()
                 .toBool(),
        visible);
    // This function takes auth ids in an array, not the user id the two calls above pass. Postgres
    // arrays count from 1, so [1] is the first element.
    QCOMPARE(m_db->admin(QStringLiteral("select (app.channel_viewers(?, array[?::uuid]))[1]"), { channel, who.authId })
                 .value()
                 .toBool(),
        visible);

    // The client's, from the rows its holders load.
    const SqlResult serverRow = m_db->admin(
        QStringLiteral("select owner_id, array_to_string(role_order, ',') from servers where id = ?"), { server });
    models::Server model;
    model.id = server;
    model.ownerId = serverRow.text(0, 0);
    // SkipEmptyParts turns an empty role_order into an empty list; without it the split would give
    // one empty role id.
    model.roleOrder = serverRow.text(0, 1).split(u',', Qt::SkipEmptyParts);
    const std::optional<models::Server> selected = model;
    QList<models::Role> roles;
    const SqlResult roleRows = m_db->admin(
        QStringLiteral("select id, permissions, is_default from server_roles where server_id = ?"), { server });
    for (const QVariantList &row : roleRows.rows) {
        models::Role role;
        role.id = row.at(0).toString();
        role.serverId = server;
        role.permissions = row.at(1).toLongLong();
        role.isDefault = row.at(2).toBool();
        roles.append(role);
    }
    // A member without roles gets no key here, so the later value(memberId) returns an empty list.
    services::MemberRoleMap memberRoles;
    const SqlResult heldRows
        = m_db->admin(QStringLiteral("select role_id from member_roles where member_id = ?"), { memberId });
    for (const QVariantList &row : heldRows.rows)
        memberRoles[memberId].append(row.at(0).toString());
    // The outsider has no row, which is how the client can tell a non-member. The owner's row has
    // a made-up id with no entry in memberRoles, so the expected kAll cannot come from assigned
    // roles.
    const providers::MemberRows members {
        QJsonObject { { QStringLiteral("id"), memberId }, { QStringLiteral("user_id"), member.userId } },
        QJsonObject {
            { QStringLiteral("id"), QStringLiteral("m-owner") }, { QStringLiteral("user_id"), owner.userId } },
    };
    // Keyed by channel, then by role, for the whole server. A channel without overrides has no key
    // at all, which must stay distinct from one with an empty entry.
    providers::ServerOverrides overrides;
    const SqlResult overrideRows = m_db->admin(
        QStringLiteral("select o.channel_id, o.role_id, o.allow, o.deny from channel_permission_overrides o "
                       "join channels c on c.id = o.channel_id where c.server_id = ?"),
        { server });
    for (const QVariantList &row : overrideRows.rows)
        overrides[row.at(0).toString()][row.at(1).toString()] = { row.at(2).toLongLong(), row.at(3).toLongLong() };
    const providers::PermissionInputs in { selected, roles, memberRoles, members, overrides };

    // Rebuilds the mask by asking for one permission at a time, so a bit missing from
    // Permission::values() could never be set and the owner's kAll would fail. The 1 is widened to
    // 64 bits before the shift so that high bits survive.
    qint64 clientMask = 0;
    for (const models::Permission &permission : models::Permission::values()) {
        if (providers::hasChannelPermission(in, who.userId, channel, permission))
            clientMask |= qint64(1) << permission.bit();
    }
    QCOMPARE(clientMask, mask);
    // This function is given no reader, owner or member list, so its result can be compared only
    // for the plain member. A null pointer stands for a channel without overrides, and testing
    // contains first keeps operator[] from adding an empty one.
    if (reader == u"member")
        QCOMPARE(providers::resolveChannelMask(
                     memberRoles.value(memberId), overrides.contains(channel) ? &overrides[channel] : nullptr, roles),
            mask);
    models::Channel shown;
    shown.id = channel;
    shown.serverId = server;
    // The list passed in has one channel, so an empty result means it was filtered out.
    const QList<models::Channel> listed = providers::visibleChannels(in, who.userId, { shown });
    QCOMPARE(!listed.isEmpty(), visible);
}
