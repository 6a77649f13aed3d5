/*
 * Checks how permission masks, channel visibility, role positions, role colours and display orders
 * are computed from plain in-memory data, with no client or network. A World holds the input for
 * one server; tests change its fields and pass in() to the functions under test. The data-driven
 * tests take their rows from the matching _data function. Roles are assigned by member id while
 * the checks ask by user id, so the member rows link the two.
 */
#include "tst_permission_resolution.h"

#include "core/errors.h"
#include "providers/channel_overrides.h"
#include "providers/permission_resolution.h"
#include "providers/server_roles_notifier.h"
#include "services/order_index.h"
#include "support/text.h"

#include <QTest>

using quenli::testing::s;

using namespace quenli;
using models::Permission;
using models::Permissions;
using providers::OverrideEntry;
using providers::RoleOverrides;

// Lets the override map serve as a test data column, since addColumn and QFETCH need a type known
// to the meta-type system. It has to stand at global scope.
Q_DECLARE_METATYPE(quenli::providers::RoleOverrides)

namespace {

// The 1 is widened to 64 bits before the shift, so the mask has the same type as the stored
// permissions.
constexpr qint64 bit(Permission p)
{
    return qint64(1) << p.bit();
}

const qint64 kView = bit(Permission::ViewChannel);
const qint64 kSend = bit(Permission::SendMessages);
const qint64 kAttach = bit(Permission::AttachFiles);
const qint64 kManageMessages = bit(Permission::ManageMessages);
const qint64 kMention = bit(Permission::MentionEveryone);

models::Role role(const QString &id, qint64 mask, bool isDefault = false, std::optional<QString> color = std::nullopt)
{
    models::Role r;
    r.id = id;
    r.serverId = s(u"srv");
    r.name = id;
    r.permissions = mask;
    r.isDefault = isDefault;
    r.color = std::move(color);
    return r;
}

// The membership id and the user id are separate: "m-ann" is the key in the member role map, "ann"
// is what the permission checks are asked about.
QJsonObject memberRow(const QString &memberId, const QString &userId)
{
    QJsonObject row;
    row.insert(QLatin1String("id"), memberId);
    row.insert(QLatin1String("user_id"), userId);
    row.insert(QLatin1String("server_id"), s(u"srv"));
    return row;
}

// The role order runs from lowest to highest rank, so the last id in it ranks above the others
// listed.
models::Server server(const QString &owner, QStringList roleOrder = {})
{
    models::Server srv;
    srv.id = s(u"srv");
    srv.name = s(u"Lab");
    srv.ownerId = owner;
    srv.roleOrder = std::move(roleOrder);
    return srv;
}

models::Channel channel(const QString &id)
{
    models::Channel c;
    c.id = id;
    c.serverId = s(u"srv");
    c.name = id;
    return c;
}

QStringList ids(const QList<models::Channel> &channels)
{
    QStringList list;
    for (const models::Channel &c : channels)
        list.append(c.id);
    return list;
}

QStringList roleIds(const QList<models::Role> &roles)
{
    QStringList list;
    for (const models::Role &r : roles)
        list.append(r.id);
    return list;
}

/// The selected server "srv" owned by "owner", with "ann" (member m-ann) and
/// "bob" (member m-bob) as members and "eve" outside it.
struct World {
    std::optional<models::Server> srv = server(s(u"owner"));
    QList<models::Role> roles;
    services::MemberRoleMap memberRoles;
    providers::MemberRows members { memberRow(s(u"m-owner"), s(u"owner")), memberRow(s(u"m-ann"), s(u"ann")),
        memberRow(s(u"m-bob"), s(u"bob")) };
    providers::ServerOverrides overrides;

    // Call this again after changing a field, as the tests do, so that the check sees the current
    // state.
    providers::PermissionInputs in() const { return { srv, roles, memberRoles, members, overrides }; }
};

} // namespace

// Every expected mask follows one rule. The default role's mask, changed by its own override, is
// the base. Bits denied to a held role leave the base, and then each held role adds its own mask
// without its denied bits, plus its allowed bits. Allows are added last, which is why one role's
// allow beats another role's deny.
void TestPermissionResolution::channelResolution_data()
{
    QTest::addColumn<qint64>("defaultMask"); // -1: no default role
    QTest::addColumn<qint64>("maskA");
    QTest::addColumn<qint64>("maskB");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<bool>("channelHasOverrides");
    QTest::addColumn<RoleOverrides>("overrides");
    QTest::addColumn<qint64>("expected");

    const RoleOverrides none;
    QTest::newRow("no overrides: default OR roles")
        << kView << kSend << kAttach << QStringList { s(u"A") } << false << none << (kView | kSend);
    // The default's kSend is denied, which leaves a base of 0; role A's own mask then brings kSend
    // back.
    QTest::newRow("role mask beats the default's deny")
        << kSend << kSend << qint64(0) << QStringList { s(u"A") } << true
        << RoleOverrides { { s(u"d"), OverrideEntry { 0, kSend } } } << kSend;
    // A bit set in neither of the role's masks keeps the role's own setting.
    QTest::newRow("role override allow adds to the role's mask")
        << kSend << kSend << qint64(0) << QStringList { s(u"A") } << true
        << RoleOverrides { { s(u"d"), OverrideEntry { 0, kSend } }, { s(u"A"), OverrideEntry { kAttach, 0 } } }
        << (kSend | kAttach);
    // A adds (kSend | kAttach) without kSend, so only kAttach is left.
    QTest::newRow("role override deny clears the role's own bit")
        << qint64(0) << (kSend | kAttach) << qint64(0) << QStringList { s(u"A") } << true
        << RoleOverrides { { s(u"A"), OverrideEntry { 0, kSend } } } << kAttach;
    // A's deny reaches the default's bits as well: (kView | kSend) loses kSend, then A adds
    // kAttach.
    QTest::newRow("role deny clears base bits")
        << (kView | kSend) << kAttach << qint64(0) << QStringList { s(u"A") } << true
        << RoleOverrides { { s(u"A"), OverrideEntry { 0, kSend } } } << (kView | kAttach);
    // A's deny removes its own kSend, but B's allow adds the bit again.
    QTest::newRow("any allow wins over any deny")
        << qint64(0) << kSend << qint64(0) << QStringList { s(u"A"), s(u"B") } << true
        << RoleOverrides { { s(u"A"), OverrideEntry { 0, kSend } }, { s(u"B"), OverrideEntry { kSend, 0 } } } << kSend;
    // B has no override entry, so its whole mask counts as allowed and restores the kSend denied
    // through A.
    QTest::newRow("another role's whole mask wins over a deny")
        << qint64(0) << kSend << kSend << QStringList { s(u"A"), s(u"B") } << true
        << RoleOverrides { { s(u"A"), OverrideEntry { 0, kSend } } } << kSend;
    // kMention is taken from the base; kManageMessages comes from A's mask, which the deny does
    // not touch.
    QTest::newRow("deny of another bit keeps the role's mask")
        << kMention << kManageMessages << qint64(0) << QStringList { s(u"A") } << true
        << RoleOverrides { { s(u"A"), OverrideEntry { 0, kMention } } } << kManageMessages;
    // The entry for A has no effect because the member does not hold A. Only the default's entry
    // applies: kView goes and kManageMessages is added.
    QTest::newRow("no roles: default with its override")
        << Permissions::newRole << kSend << kAttach << QStringList {} << true
        << RoleOverrides { { s(u"d"), OverrideEntry { kManageMessages, kView } },
               { s(u"A"), OverrideEntry { kAttach, 0 } } }
        << ((Permissions::newRole & ~kView) | kManageMessages);
    QTest::newRow("no default role, no roles")
        << qint64(-1) << kSend << kAttach << QStringList {} << false << none << qint64(0);
    QTest::newRow("no default role: the roles alone")
        << qint64(-1) << kSend << kAttach << QStringList { s(u"B") } << false << none << kAttach;
    // An id with no matching role adds nothing, so the default's kView is the whole result.
    QTest::newRow("held role unknown to the server is ignored")
        << kView << kSend << kAttach << QStringList { s(u"gone") } << false << none << kView;
}

void TestPermissionResolution::channelResolution()
{
    QFETCH(qint64, defaultMask);
    QFETCH(qint64, maskA);
    QFETCH(qint64, maskB);
    QFETCH(QStringList, held);
    QFETCH(bool, channelHasOverrides);
    QFETCH(RoleOverrides, overrides);
    QFETCH(qint64, expected);

    // B stands before A and the default role comes last, so the roles must be found by id and by
    // the default flag rather than by position.
    QList<models::Role> roles { role(s(u"B"), maskB), role(s(u"A"), maskA) };
    if (defaultMask >= 0)
        roles.append(role(s(u"d"), defaultMask, true));
    // A null pointer means the channel has no overrides, which is a different input from an empty
    // map.
    QCOMPARE(providers::resolveChannelMask(held, channelHasOverrides ? &overrides : nullptr, roles), expected);

    // The same through the signed-in member's channel check.
    World w;
    w.roles = roles;
    // With no held roles the map gets no entry for the member at all, which must resolve like an
    // empty list.
    if (!held.isEmpty())
        w.memberRoles.insert(s(u"m-ann"), held);
    if (channelHasOverrides)
        w.overrides.insert(s(u"c1"), overrides);
    // "ann" is a member but not the owner, so her answers come from the mask. Comparing permission
    // by permission ties the yes-or-no check to the mask computed above.
    for (const Permission p : Permission::values()) {
        QCOMPARE(providers::hasChannelPermission(w.in(), s(u"ann"), s(u"c1"), p), p.isSet(expected));
    }
}

void TestPermissionResolution::serverLevelMask_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("withDefaultRole");
    QTest::addColumn<bool>("serverListed");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("owner, whatever the roles") << s(u"owner") << true << true << Permissions::all;
    // Role C's kManageMessages stays out of the result because ann holds only A and B.
    QTest::newRow("member: default OR held roles") << s(u"ann") << true << true << (kView | kSend | kAttach);
    QTest::newRow("member without roles: the default") << s(u"bob") << true << true << kView;
    QTest::newRow("no default role, no roles") << s(u"bob") << false << true << qint64(0);
    QTest::newRow("no default role: the held roles") << s(u"ann") << false << true << (kSend | kAttach);
    // The default role's kView applies to members only, so a user without a member row gets 0.
    QTest::newRow("non-member") << s(u"eve") << true << true << qint64(0);
    // Ownership is read from the server row, so without that row even the owner resolves to 0.
    QTest::newRow("server row not listed, even for its owner") << s(u"owner") << true << false << qint64(0);
}

void TestPermissionResolution::serverLevelMask()
{
    QFETCH(QString, user);
    QFETCH(bool, withDefaultRole);
    QFETCH(bool, serverListed);
    QFETCH(qint64, expected);

    World w;
    w.roles = { role(s(u"A"), kSend), role(s(u"B"), kAttach), role(s(u"C"), kManageMessages) };
    if (withDefaultRole) {
        w.roles.append(role(s(u"d"), kView, true));
        // Only the first default role counts.
        w.roles.append(role(s(u"d2"), Permissions::all, true));
    }
    w.memberRoles.insert(s(u"m-ann"), { s(u"A"), s(u"B") });
    if (!serverListed)
        w.srv.reset();
    QCOMPARE(providers::effectivePermissions(w.in(), user), expected);
}

// In c1 the default role is denied every permission, while c2 has no overrides. The owner passes
// even in c1, ann fails in c1 and passes in c2, and a non-member or a missing user fails even in
// the open c2.
void TestPermissionResolution::channelChecksOfOwnerAndNonMember()
{
    World w;
    w.roles = { role(s(u"d"), Permissions::all, true) };
    w.overrides.insert(s(u"c1"), RoleOverrides { { s(u"d"), OverrideEntry { 0, Permissions::all } } });
    for (const Permission p : Permission::values()) {
        QVERIFY(providers::hasChannelPermission(w.in(), s(u"owner"), s(u"c1"), p));
        QVERIFY(!providers::hasChannelPermission(w.in(), s(u"ann"), s(u"c1"), p));
        QVERIFY(!providers::hasChannelPermission(w.in(), s(u"eve"), s(u"c2"), p));
        QVERIFY(!providers::hasChannelPermission(w.in(), std::nullopt, s(u"c2"), p));
        QVERIFY(providers::hasChannelPermission(w.in(), s(u"ann"), s(u"c2"), p));
    }
    // Without the server row there is no owner to recognise, so the owner's bypass ends too.
    w.srv.reset();
    QVERIFY(!providers::hasChannelPermission(w.in(), s(u"owner"), s(u"c1"), Permission::ViewChannel));
}

// While the server has no overrides at all, the list comes back unfiltered. Once some exist,
// members are still shown channels with no entry or an empty one, whatever the default role says;
// only channels with real entries are checked for ViewChannel.
void TestPermissionResolution::visibleChannels_data()
{
    QTest::addColumn<QString>("user"); // empty: nobody signed in
    QTest::addColumn<qint64>("defaultMask");
    QTest::addColumn<bool>("anyOverride");
    QTest::addColumn<QStringList>("expected");

    const QStringList all { s(u"c1"), s(u"c2"), s(u"c3") };
    QTest::newRow("no override: every channel, even without view") << s(u"ann") << qint64(0) << false << all;
    QTest::newRow("no override: every channel for a non-member") << s(u"eve") << kView << false << all;
    QTest::newRow("nobody signed in") << QString() << qint64(0) << true << all;
    QTest::newRow("owner sees everything") << s(u"owner") << qint64(0) << true << all;
    // A non-member loses even c1 and c3, which have no effective override, despite the default
    // role's kView.
    QTest::newRow("non-member sees nothing once overrides exist") << s(u"eve") << kView << true << QStringList {};
    // c2 has an override only for role A, which ann lacks; c3 has an empty entry.
    QTest::newRow("default without view hides the overridden channel")
        << s(u"ann") << qint64(0) << true << QStringList { s(u"c1"), s(u"c3") };
    // Ann lacks A, so its entry on c2 does not concern her and the default's kView makes the
    // channel visible.
    QTest::newRow("default with view shows it") << s(u"ann") << kView << true << all;
    // The default gives bob 0, and A's allow on c2 adds kView.
    QTest::newRow("holder of the allowing role sees it") << s(u"bob") << qint64(0) << true << all;
}

void TestPermissionResolution::visibleChannels()
{
    QFETCH(QString, user);
    QFETCH(qint64, defaultMask);
    QFETCH(bool, anyOverride);
    QFETCH(QStringList, expected);

    World w;
    w.roles = { role(s(u"A"), 0), role(s(u"d"), defaultMask, true) };
    w.memberRoles.insert(s(u"m-bob"), { s(u"A") });
    if (anyOverride) {
        w.overrides.insert(s(u"c2"), RoleOverrides { { s(u"A"), OverrideEntry { kView, 0 } } });
        // An entry that exists but names no role must behave like no entry, so c3 stays visible.
        w.overrides.insert(s(u"c3"), RoleOverrides {});
    }
    const QList<models::Channel> sorted { channel(s(u"c1")), channel(s(u"c2")), channel(s(u"c3")) };
    // The data column is a plain string, so an empty one stands in for the missing user.
    const std::optional<QString> me = user.isEmpty() ? std::nullopt : std::optional<QString>(user);
    QCOMPARE(ids(providers::visibleChannels(w.in(), me, sorted)), expected);
}

// A position is the role's index in the role order plus one, taken from the highest held role. A
// non-member gets 0, below any member, and the owner gets a fixed 999999.
void TestPermissionResolution::rolePositions_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<int>("expected");

    // Role order [d, r1, r2, r3]; x is not in it.
    QTest::newRow("owner") << s(u"owner") << QStringList { s(u"r1") } << 999999;
    // r2 is at index 2, which gives 3.
    QTest::newRow("holds r2") << s(u"ann") << QStringList { s(u"r2") } << 3;
    // r3 at index 3 outranks r1 at index 1, so the result is 3 + 1 = 4.
    QTest::newRow("holds r1 and r3") << s(u"ann") << QStringList { s(u"r1"), s(u"r3") } << 4;
    // An unlisted role takes the length of the order as its index, here 4, and so ranks above the
    // listed ones with 5.
    QTest::newRow("holds the unlisted x") << s(u"ann") << QStringList { s(u"x") } << 5;
    // A member without roles gets 1, the same position that the default role at index 0 would
    // give, and stays above a non-member.
    QTest::newRow("holds no role") << s(u"ann") << QStringList {} << 1;
    QTest::newRow("holds only a deleted role") << s(u"ann") << QStringList { s(u"gone") } << 1;
    QTest::newRow("non-member") << s(u"eve") << QStringList { s(u"r3") } << 0;
}

void TestPermissionResolution::rolePositions()
{
    QFETCH(QString, user);
    QFETCH(QStringList, held);
    QFETCH(int, expected);

    World w;
    w.srv = server(s(u"owner"), { s(u"d"), s(u"r1"), s(u"r2"), s(u"r3") });
    // The roles are listed in a different order from the server's role order, so positions must
    // come from the latter.
    w.roles = { role(s(u"x"), 0), role(s(u"r3"), 0), role(s(u"r2"), 0), role(s(u"r1"), 0), role(s(u"d"), kView, true) };
    // "m-eve" is given roles but has no member row, so eve's 0 comes from not being a member and
    // not from holding nothing.
    w.memberRoles.insert(user == s(u"eve") ? s(u"m-eve") : user == s(u"owner") ? s(u"m-owner") : s(u"m-ann"), held);
    QCOMPARE(providers::highestRolePosition(w.in(), user), expected);
}

void TestPermissionResolution::assignedRolesAndColours()
{
    World w;
    w.srv = server(s(u"owner"), { s(u"d"), s(u"low"), s(u"mid"), s(u"top") });
    // Deliberately not in rank order: the assigned list sorts by the role order.
    w.roles = { role(s(u"low"), 0, false, s(u"#00ff00")), role(s(u"top"), 0), role(s(u"x"), 0, false, s(u"zz0000")),
        role(s(u"mid"), 0, false, s(u"#ff0000")), role(s(u"d"), kView, true, s(u"#0000ff")) };
    // x is not in the role order, so it takes index 4, after top at 3, mid at 2 and low at 1.
    w.memberRoles.insert(s(u"m-ann"), { s(u"low"), s(u"top"), s(u"mid"), s(u"x") });
    w.memberRoles.insert(s(u"m-bob"), { s(u"top") });

    const QList<models::Role> assigned = providers::memberAssignedRoles(w.in(), s(u"m-ann"));
    // Highest rank comes first, so the unlisted x leads the list.
    QCOMPARE(roleIds(assigned), (QStringList { s(u"x"), s(u"top"), s(u"mid"), s(u"low") }));
    // x's colour is not a colour and top has none: mid is the highest coloured role.
    QCOMPARE(providers::memberDisplayColor(assigned)->id, s(u"mid"));
    QCOMPARE(providers::userRoleColor(w.in(), s(u"ann")), std::optional<QColor>(QColor(255, 0, 0)));
    // The default role's colour is never a member's: it is not held.
    QVERIFY(!providers::userRoleColor(w.in(), s(u"bob")));
    // With no member row there are no held roles to take a colour from.
    QVERIFY(!providers::userRoleColor(w.in(), s(u"eve")));
    // An unknown member id gives an empty list, not an error.
    QVERIFY(providers::memberAssignedRoles(w.in(), s(u"m-nobody")).isEmpty());
}

void TestPermissionResolution::displayOrders()
{
    const QStringList order { s(u"b"), s(u"a") };
    QCOMPARE(services::orderIndex(order, s(u"a")), 1);
    // An id missing from the order gets the order's length, 2 here, which sorts it after every
    // listed id.
    QCOMPARE(services::orderIndex(order, s(u"new")), 2);
    QList<models::Channel> channels { channel(s(u"u1")), channel(s(u"a")), channel(s(u"u2")), channel(s(u"b")) };
    // u1 and u2 share index 2, so the sort must be stable to keep them in their input order.
    QCOMPARE(ids(services::sortedByOrder(channels, order)), (QStringList { s(u"b"), s(u"a"), s(u"u1"), s(u"u2") }));

    const QList<models::Role> roles { role(s(u"d"), 0, true), role(s(u"x"), 0), role(s(u"r1"), 0), role(s(u"r2"), 0) };
    // Ranks run the other way from channels: the highest index comes first, so the unlisted x at 3
    // leads and d at 0 ends the list.
    QCOMPARE(roleIds(providers::rolesByRank(roles, { s(u"d"), s(u"r1"), s(u"r2") })),
        (QStringList { s(u"x"), s(u"r2"), s(u"r1"), s(u"d") }));

    QJsonObject first { { s(u"role_id"), s(u"A") }, { s(u"allow"), 1 }, { s(u"deny"), 2 } };
    QJsonObject later { { s(u"role_id"), s(u"A") }, { s(u"allow"), 4 } };
    // A later row for the same role replaces the earlier one whole. The masks are not merged into
    // 5 and 2, and the absent deny reads as 0.
    QCOMPARE(providers::overridesFromRows({ first, later }), (RoleOverrides { { s(u"A"), OverrideEntry { 4, 0 } } }));
    // A mask sent as the string "1" must raise a type error instead of being converted or read as
    // 0.
    QJsonObject broken { { s(u"role_id"), s(u"A") }, { s(u"allow"), s(u"1") } };
    QVERIFY_THROWS_EXCEPTION(core::JsonTypeError, providers::overridesFromRows({ broken }));
}
