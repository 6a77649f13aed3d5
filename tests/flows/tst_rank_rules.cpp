/*
 * Tests the rules that limit what a viewer may do by rank: which actions are offered on a member,
 * which roles can be handed out, and how a typed ban reason is cleaned up. The expectations rest
 * on one strict ordering, in which a viewer who is not the owner must stand above the target or
 * the role, while ownership is a flag of its own beside the rank. The functions under test get
 * plain values, so no case depends on another.
 */
#include "tst_rank_rules.h"

#include "flows/rank_rules.h"

#include <QTest>

using namespace quenli;
using flows::MemberActions;
using flows::MemberTarget;
using flows::ModerationRights;
using flows::RoleViewer;

// These declarations let QtTest keep the types in table columns, and have to stand before the
// first addColumn or QFETCH that uses them.
Q_DECLARE_METATYPE(RoleViewer)
Q_DECLARE_METATYPE(ModerationRights)
Q_DECLARE_METATYPE(MemberTarget)
Q_DECLARE_METATYPE(MemberActions)

namespace {

// Far above the other ranks used here, so comparing with the owner's row goes the owner's way.
constexpr int kOwner = 999999;
// Grants every right, so that rows using it turn on rank, ownership and self alone.
const ModerationRights kAll { true, true, true };

} // namespace

// The viewer's rank and rights against one member; the owner's row has rank 999999.
void TestRankRules::memberActionsByRank_data()
{
    QTest::addColumn<RoleViewer>("viewer");
    QTest::addColumn<ModerationRights>("rights");
    // The fields are, in order: whether it is the viewer's own row, whether it is the owner's row,
    // and the rank.
    QTest::addColumn<MemberTarget>("target");
    QTest::addColumn<MemberActions>("expected"); // manage roles, kick, ban, transfer

    // Ownership first, then the rank.
    const RoleViewer owner { true, kOwner };
    const RoleViewer moderator { false, 3 };
    QTest::newRow("owner on a member") << owner << kAll << MemberTarget { false, false, 4 }
                                       << MemberActions { true, true, true, false };
    // The ranks are equal here, so managing roles is allowed by ownership, not by outranking. This
    // is the only row that expects transfer.
    QTest::newRow("owner on their own row: roles and transfer only")
        << owner << kAll << MemberTarget { true, true, kOwner } << MemberActions { true, false, false, true };
    QTest::newRow("moderator on a lower member")
        << moderator << kAll << MemberTarget { false, false, 2 } << MemberActions { true, true, true, false };
    // 3 against 3 yields nothing, while 3 against 2 above yields three actions: the viewer has to
    // be strictly higher.
    QTest::newRow("moderator on an equal rank")
        << moderator << kAll << MemberTarget { false, false, 3 } << MemberActions {};
    QTest::newRow("moderator on a higher rank")
        << moderator << kAll << MemberTarget { false, false, 5 } << MemberActions {};
    QTest::newRow("moderator on the owner")
        << moderator << kAll << MemberTarget { false, true, kOwner } << MemberActions {};
    QTest::newRow("moderator on their own row")
        << moderator << kAll << MemberTarget { true, false, 3 } << MemberActions {};
    // Rank 3 beats rank 1, so it is the missing rights alone that take away managing roles and
    // banning.
    QTest::newRow("each action needs its permission")
        << moderator << ModerationRights { false, true, false } << MemberTarget { false, false, 1 }
        << MemberActions { false, true, false, false };
    QTest::newRow("no permission at all")
        << moderator << ModerationRights {} << MemberTarget { false, false, 1 } << MemberActions {};
    QTest::newRow("a member without roles outranks nobody")
        << RoleViewer { false, 1 } << kAll << MemberTarget { false, false, 1 } << MemberActions {};
    QTest::newRow("signed out") << RoleViewer {} << kAll << MemberTarget { false, false, 0 } << MemberActions {};
}

void TestRankRules::memberActionsByRank()
{
    QFETCH(RoleViewer, viewer);
    QFETCH(ModerationRights, rights);
    QFETCH(MemberTarget, target);
    QFETCH(MemberActions, expected);
    const MemberActions actions = flows::memberActionsFor(viewer, rights, target);
    // Compared field by field, so that a failure names the action that differs.
    QCOMPARE(actions.manageRoles, expected.manageRoles);
    QCOMPARE(actions.kick, expected.kick);
    QCOMPARE(actions.ban, expected.ban);
    QCOMPARE(actions.transferOwnership, expected.transferOwnership);
}

void TestRankRules::assignableRolesStayBelowTheViewer()
{
    // Order d, r1, r2, r3 (positions 1 to 4); x is unlisted and ranks above all.
    const QStringList order { QStringLiteral("d"), QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3") };
    QList<models::Role> roles;
    // Fed from highest to lowest, an order the expected lists keep.
    for (const char *id : { "x", "r3", "r2", "r1", "d" }) {
        models::Role role;
        role.id = QString::fromLatin1(id);
        // The default role is left out of each expected list, the owner's included.
        role.isDefault = role.id == QLatin1String("d");
        roles.append(role);
    }
    const auto ids = [&](const RoleViewer &viewer) {
        QStringList shown;
        for (const models::Role &role : flows::assignableRoles(roles, order, viewer))
            shown.append(role.id);
        return shown;
    };
    QCOMPARE(ids({ true, kOwner }),
        (QStringList { QStringLiteral("x"), QStringLiteral("r3"), QStringLiteral("r2"), QStringLiteral("r1") }));
    // Rank 3 is the position of r2, so only r1 at position 2 lies below it and can be given.
    QCOMPARE(ids({ false, 3 }), (QStringList { QStringLiteral("r1") }));
    // Rank 5 is above the four listed roles, yet x is still missing: of these viewers only the
    // owner gets an unlisted role.
    QCOMPARE(ids({ false, 5 }), (QStringList { QStringLiteral("r3"), QStringLiteral("r2"), QStringLiteral("r1") }));
    // Position 2 is the lowest non-default role: nothing below it to hand out.
    QVERIFY(ids({ false, 2 }).isEmpty());
    QVERIFY(ids({}).isEmpty());
}

void TestRankRules::banReasons()
{
    // Blanks and line breaks are trimmed at both ends, and a text with nothing left becomes
    // nullopt rather than an empty string.
    QCOMPARE(flows::banReasonOf(QStringLiteral("  spam \n")), std::optional<QString>(QStringLiteral("spam")));
    QCOMPARE(flows::banReasonOf(QStringLiteral("   ")), std::nullopt);
    QCOMPARE(flows::banReasonOf(QString()), std::nullopt);
}
