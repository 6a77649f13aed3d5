/*
 * Checks the functions that turn server, role and member data into what the settings dialogs show
 * and what a save sends. Most tests read rows from a _data slot and compare plain ids, texts and
 * sizes, so no widget is created. One role fixture serves the ranking and member tests: a listed
 * role's rank is its place in the order list counted from one, and a viewer who is not the owner
 * acts only on lower ranks. The drag and save tests cover the way back, from an edit to the data
 * to be stored.
 */
#include "tst_settings_models.h"

#include "settings_helpers.h"
#include "support/text.h"
#include "ui/server_settings/members_models.h"
#include "ui/server_settings/role_models.h"
#include "ui/server_settings/settings_models.h"

#include <QJsonObject>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::ui::server_settings;
using models::Permission;
using models::Role;

namespace {

QStringList idsOf(const QList<Role> &roles)
{
    QStringList ids;
    for (const Role &r : roles)
        ids.append(r.id);
    return ids;
}

/// The role order [d, r1, r2, r3]; x is not listed, so it ranks above all.
const QStringList kOrder { s(u"d"), s(u"r1"), s(u"r2"), s(u"r3") };
/// The role list as the holder sorts it, highest first.
QList<Role> fixtureRoles()
{
    // This is kOrder reversed, with x in front. The members test picks r2 by its index 2, so the
    // sequence is part of the fixture.
    return { role(s(u"x")), role(s(u"r3")), role(s(u"r2")), role(s(u"r1")), role(s(u"d"), true) };
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QSize>)
Q_DECLARE_METATYPE(std::optional<QString>)

void TestSettingsModels::navigationFollowsPermissions_data()
{
    QTest::addColumn<int>("permissions");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("highlighted");
    QTest::addColumn<QString>("pane");
    // Bits: 1 Manage Server, 2 Manage Roles, 4 Ban Members, 8 Manage Extensions.
    const int overview = int(SettingsSection::Overview);
    const int roles = int(SettingsSection::Roles);
    // 15 sets all four bits, 1 + 2 + 4 + 8. Members has no bit because it is listed whatever the
    // permissions are, as the row with 0 shows.
    QTest::newRow("all four") << 15 << overview
                              << QStringList { s(u"Overview"), s(u"Roles"), s(u"Members"), s(u"Bans"),
                                     s(u"Extensions") }
                              << s(u"Overview") << s(u"overview");
    QTest::newRow("none: only Members, nothing highlighted, empty pane")
        << 0 << overview << QStringList { s(u"Members") } << QString() << QString();
    QTest::newRow("roles only, on roles")
        << 2 << roles << QStringList { s(u"Roles"), s(u"Members") } << s(u"Roles") << s(u"roles");
    // The selected section is still Roles, but the list has no such item: the model must neither
    // highlight nor open another section in its place.
    QTest::newRow("roles lost while on roles: the key stays, the pane empties")
        << 1 << roles << QStringList { s(u"Overview"), s(u"Members") } << QString() << QString();
}

void TestSettingsModels::navigationFollowsPermissions()
{
    QFETCH(int, permissions);
    QFETCH(int, selected);
    QFETCH(QStringList, items);
    QFETCH(QString, highlighted);
    QFETCH(QString, pane);
    models::Server server;
    server.id = s(u"s");
    server.name = s(u"Demo");
    // Each flag is one bit of the mask, given in bit order: for 2 only the second is true, which
    // adds Roles to the list.
    SettingsShellInputs inputs { server, (permissions & 1) != 0, (permissions & 2) != 0, (permissions & 4) != 0,
        (permissions & 8) != 0 };
    const SettingsShellModel model = settingsShellFor(inputs, SettingsSection(selected));
    QVERIFY(model.hasServer);
    QCOMPARE(model.title, s(u"Server Settings — Demo"));
    QStringList labels;
    QString lit;
    for (const SettingsNavItem &item : model.items) {
        labels.append(item.label);
        if (item.selected)
            lit = item.label;
    }
    QCOMPARE(labels, items);
    QCOMPARE(lit, highlighted);
    QCOMPARE(model.pane ? sectionKey(*model.pane) : QString(), pane);

    // Without a server there is nothing at all, the header included.
    inputs.server.reset();
    const SettingsShellModel empty = settingsShellFor(inputs, SettingsSection(selected));
    QVERIFY(!empty.hasServer);
    QVERIFY(empty.items.isEmpty());
    QVERIFY(!empty.pane);
}

void TestSettingsModels::dialogSizes_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<std::optional<QSize>>("settings");
    QTest::addColumn<std::optional<QSize>>("editor");
    // 768 is the last width that goes full-screen. From 769 the expected settings dialog takes 90%
    // of both sides, and the role editor 70% of the width and 85% of the height: 769 gives 692.1
    // and 538.3, expected as 692 and 538.
    QTest::newRow("768 wide: full-screen") << QSize(768, 900) << std::optional<QSize>() << std::optional<QSize>();
    QTest::newRow("769 wide: centred") << QSize(769, 600) << std::optional(QSize(692, 540))
                                       << std::optional(QSize(538, 510));
    QTest::newRow("1000 x 800") << QSize(1000, 800) << std::optional(QSize(900, 720)) << std::optional(QSize(700, 680));
}

void TestSettingsModels::dialogSizes()
{
    QFETCH(QSize, window);
    QFETCH(std::optional<QSize>, settings);
    QFETCH(std::optional<QSize>, editor);
    QCOMPARE(settingsDialogSize(window), settings);
    QCOMPARE(roleEditorDialogSize(window), editor);
    // Centred on the window, over a page that starts below the 32-pixel
    // title bar; full-screen covers the page.
    const QSize frame(1200, 900);
    const QRect page(0, 32, 1200, 868);
    // The box comes back in the page's own coordinates, and the page starts 32 pixels down in the
    // window. Moving the box by the page's corner gives window coordinates, where its centre must
    // meet the frame's.
    const QRect box = dialogBoxOn(page, frame, settings);
    QCOMPARE(box.size(), settings.value_or(page.size()));
    if (settings)
        QCOMPARE(box.translated(page.topLeft()).center(), QRect(QPoint(), frame).center());
    else
        QCOMPARE(box, QRect(QPoint(), page.size()));
    // The role editor of a 1000 x 800 window keeps its size below the title bar.
    const std::optional<QSize> roleEditor = roleEditorDialogSize(QSize(1000, 800));
    // Centred in the window, the editor's top is (800 - 680) / 2 = 60, which is 28 in a page that
    // starts at 32; its left edge is (1000 - 700) / 2 = 150.
    QCOMPARE(dialogBoxOn(QRect(0, 32, 1000, 768), QSize(1000, 800), roleEditor), QRect(150, 28, 700, 680));
}

void TestSettingsModels::rankingOfTheFixture_data()
{
    QTest::addColumn<bool>("owner");
    QTest::addColumn<int>("highest");
    QTest::addColumn<QStringList>("manageable");
    QTest::addColumn<QStringList>("above");
    QTest::addColumn<bool>("line");
    QTest::newRow("owner") << true << 999999 << QStringList { s(u"x"), s(u"r3"), s(u"r2"), s(u"r1") } << QStringList()
                           << false;
    // A role of the viewer's own rank counts as above: with highest 3, r1 (2) can be managed,
    // while r2 (3), r3 (4) and x (5) cannot. The line is expected only when both groups have
    // roles, so the owner and the viewer without roles get none.
    QTest::newRow("holds r2") << false << 3 << QStringList { s(u"r1") } << QStringList { s(u"x"), s(u"r3"), s(u"r2") }
                              << true;
    // Only the highest role held counts: r3 gives 4, so even r1, which the viewer also holds, can
    // be managed.
    QTest::newRow("holds r1 and r3") << false << 4 << QStringList { s(u"r2"), s(u"r1") }
                                     << QStringList { s(u"x"), s(u"r3") } << true;
    QTest::newRow("holds x") << false << 5 << QStringList { s(u"r3"), s(u"r2"), s(u"r1") } << QStringList { s(u"x") }
                             << true;
    QTest::newRow("holds no role") << false << 1 << QStringList()
                                   << QStringList { s(u"x"), s(u"r3"), s(u"r2"), s(u"r1") } << false;
    QTest::newRow("nobody signed in") << false << -1 << QStringList()
                                      << QStringList { s(u"x"), s(u"r3"), s(u"r2"), s(u"r1") } << false;
}

void TestSettingsModels::rankingOfTheFixture()
{
    QFETCH(bool, owner);
    QFETCH(int, highest);
    QFETCH(QStringList, manageable);
    QFETCH(QStringList, above);
    QFETCH(bool, line);
    // Positions count from 1, so d is 1 and r3 is 4; x is not in the list and gets the list's
    // length plus one, 5.
    QCOMPARE(rolePosition(kOrder, s(u"d")), 1);
    QCOMPARE(rolePosition(kOrder, s(u"r3")), 4);
    QCOMPARE(rolePosition(kOrder, s(u"x")), 5);

    const RoleViewer viewer { owner, highest };
    const RoleBuckets buckets = splitRoles(fixtureRoles(), kOrder, viewer);
    QCOMPARE(idsOf(buckets.manageable), manageable);
    QCOMPARE(idsOf(buckets.above), above);
    QCOMPARE(idsOf(buckets.defaults), QStringList { s(u"d") });
    const RolesSectionModel model = rolesSectionFor(buckets);
    QCOMPARE(model.showLine, line);
    QCOMPARE(model.defaults.size(), 1);
    QVERIFY(model.defaults.first().isDefault);

    // The editor: the default role is editable by anyone who opens it; any
    // other only below the viewer's highest.
    QVERIFY(mayEditRole(viewer, kOrder, role(s(u"d"), true)));
    // The editor has to agree with the split: a role other than the default can be edited exactly
    // when it is in the manageable group, so both must apply the same rank rule.
    for (const Role &r : fixtureRoles()) {
        if (!r.isDefault)
            QCOMPARE(mayEditRole(viewer, kOrder, r), manageable.contains(r.id));
    }
}

void TestSettingsModels::dragArithmetic_data()
{
    QTest::addColumn<int>("oldIndex");
    // gapIndex counts the gaps of the list before the dragged role is taken out, 0 above the first
    // role and 3 below the last. Dragging A from 0 to gap 2 leaves B, C and inserts A at 2 - 1 =
    // 1, giving B, A, C. Reversed, with the roles above added last, that is C, A, B, r3, x.
    QTest::addColumn<int>("gapIndex");
    QTest::addColumn<QStringList>("lowestFirst");
    // The manageable list shows A, B, C (highest first); x and r3 stand above.
    QTest::newRow("top one place down") << 0 << 2 << QStringList { s(u"C"), s(u"A"), s(u"B"), s(u"r3"), s(u"x") };
    QTest::newRow("bottom to the top") << 2 << 0 << QStringList { s(u"B"), s(u"A"), s(u"C"), s(u"r3"), s(u"x") };
    QTest::newRow("dropped where it was") << 1 << 1 << QStringList { s(u"C"), s(u"B"), s(u"A"), s(u"r3"), s(u"x") };
    QTest::newRow("to the end") << 0 << 3 << QStringList { s(u"A"), s(u"C"), s(u"B"), s(u"r3"), s(u"x") };
}

void TestSettingsModels::dragArithmetic()
{
    QFETCH(int, oldIndex);
    QFETCH(int, gapIndex);
    QFETCH(QStringList, lowestFirst);
    RoleBuckets buckets;
    buckets.manageable = { role(s(u"A")), role(s(u"B")), role(s(u"C")) };
    buckets.above = { role(s(u"x")), role(s(u"r3")) };
    // The default role is in the buckets but must not appear in the result, which holds just the
    // dragged group and the roles above it.
    buckets.defaults = { role(s(u"d"), true) };
    QCOMPARE(idsOf(reorderedLowestFirst(buckets, oldIndex, gapIndex)), lowestFirst);
}

void TestSettingsModels::permissionSectionsInOrder()
{
    const QList<PermissionSection> sections = permissionSections();
    QStringList headers;
    QList<QList<int>> bits;
    for (const PermissionSection &section : sections) {
        headers.append(section.header);
        QList<int> inSection;
        for (const Permission &permission : section.permissions)
            inSection.append(permission.bit());
        bits.append(inSection);
    }
    QCOMPARE(headers,
        (QStringList {
            s(u"GENERAL PERMISSIONS"), s(u"TEXT PERMISSIONS"), s(u"VOICE PERMISSIONS"), s(u"CHANNEL PERMISSIONS") }));
    // Together the sections hold bits 0 to 20, each once. Display order is not bit order: 20
    // closes the general section, 19 the text section, and 0 stands alone at the end.
    QCOMPARE(bits,
        (QList<QList<int>> {
            { 1, 2, 3, 4, 5, 6, 20 }, { 7, 8, 9, 10, 11, 19 }, { 12, 13, 14, 15, 16, 17, 18 }, { 0 } }));
    QCOMPARE(sections.first().permissions.first().label(), s(u"Manage Channels"));
    const QStringList palette = rolePalette();
    QCOMPARE(palette.size(), 12);
    QCOMPARE(palette.first(), s(u"#5865F2"));
    QCOMPARE(palette.last(), s(u"#F1C40F"));
}

void TestSettingsModels::saveSendsOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("permissions");
    QTest::addColumn<std::optional<QString>>("color");
    QTest::addColumn<bool>("savable");
    QTest::addColumn<QString>("sentName");
    QTest::addColumn<int>("colorChange");
    QTest::addColumn<QString>("sentColor");
    QTest::addColumn<qint64>("sentPermissions");
    // The role as opened: "Mods", "#5865f2" (lower case), the new-role mask. -1: not sent.
    const qint64 kick = models::Permissions::newRole | (qint64(1) << Permission::KickMembers);
    const std::optional<QString> stored = s(u"#5865f2");
    using C = RoleChanges::Color;
    QTest::newRow("nothing changed") << s(u"Mods") << models::Permissions::newRole << stored << true << QString()
                                     << int(C::Keep) << QString() << qint64(-1);
    // A change of one bit sends the whole mask: 933537 is the new-role mask with the Kick Members
    // bit added.
    QTest::newRow("Kick Members on") << s(u"Mods") << kick << stored << true << QString() << int(C::Keep) << QString()
                                     << qint64(933537);
    QTest::newRow("renamed, trimmed") << s(u"  Moderators ") << models::Permissions::newRole << stored << true
                                      << s(u"Moderators") << int(C::Keep) << QString() << qint64(-1);
    QTest::newRow("letter case is a change") << s(u"mods") << models::Permissions::newRole << stored << true
                                             << s(u"mods") << int(C::Keep) << QString() << qint64(-1);
    // A name of only spaces is empty once trimmed. That blocks the whole save, even though the
    // permissions in this row have changed.
    QTest::newRow("emptied name: nothing may be saved")
        << s(u"   ") << kick << stored << false << QString() << int(C::Keep) << QString() << qint64(-1);
    // Colours are compared as text: #5865F2 is the same colour as the stored #5865f2, but the
    // different letter case makes it a change, and it is sent as chosen.
    QTest::newRow("first circle is written as shown")
        << s(u"Mods") << models::Permissions::newRole << std::optional(s(u"#5865F2")) << true << QString()
        << int(C::Set) << s(u"#5865F2") << qint64(-1);
    // Clear and Keep both leave the new colour text empty; only the enum tells whether the stored
    // colour is to be removed.
    QTest::newRow("no colour clears it") << s(u"Mods") << models::Permissions::newRole << std::optional<QString>()
                                         << true << QString() << int(C::Clear) << QString() << qint64(-1);
}

void TestSettingsModels::saveSendsOnlyWhatChanged()
{
    QFETCH(QString, name);
    QFETCH(qint64, permissions);
    QFETCH(std::optional<QString>, color);
    QFETCH(bool, savable);
    QFETCH(QString, sentName);
    QFETCH(int, colorChange);
    QFETCH(QString, sentColor);
    QFETCH(qint64, sentPermissions);
    Role opened = role(s(u"Mods"));
    opened.color = s(u"#5865f2");
    const std::optional<RoleChanges> changes = roleChangesFor(opened, { name, permissions, color });
    QCOMPARE(changes.has_value(), savable);
    if (!changes)
        return;
    // The table writes an unsent name as an empty text and an unsent mask as -1; value_or maps the
    // unset optionals to these.
    QCOMPARE(changes->name.value_or(QString()), sentName);
    QCOMPARE(int(changes->color), colorChange);
    QCOMPARE(changes->newColor, sentColor);
    QCOMPARE(changes->permissions.value_or(-1), sentPermissions);
    QCOMPARE(
        changes->isEmpty(), sentName.isEmpty() && colorChange == int(RoleChanges::Color::Keep) && sentPermissions < 0);

    // The default role's name is not edited: whatever it is, only the rest is sent.
    opened.isDefault = true;
    const std::optional<RoleChanges> forDefault = roleChangesFor(opened, { name, permissions, color });
    QVERIFY(forDefault);
    QVERIFY(!forDefault->name);
    QCOMPARE(forDefault->permissions.value_or(-1), sentPermissions);
}

namespace {

// id names the membership, user_id the person, and users holds the nested profile. Owner and
// viewer are given by user id, while the roles held are looked up by membership id.
QJsonObject memberRow(const QString &id, const QString &userId, QJsonObject user)
{
    return { { s(u"id"), id }, { s(u"user_id"), userId }, { s(u"users"), user } };
}

} // namespace

// Three members of ann's server: bo holds r2 (rank 3), cy r1 (rank 2); the
// row of the owner comes first wherever it stands.
void TestSettingsModels::membersSectionRows()
{
    MembersSectionInputs in;
    models::Server server;
    server.ownerId = s(u"ann");
    server.roleOrder = kOrder;
    in.server = server;
    // The rows cover the sources of a name: Bo is shown by display name, cy by user name, and nn,
    // whose users object has no fields, as Unknown. ann stands third here and must come out first.
    in.rows = { memberRow(s(u"m-bo"), s(u"bo"), { { s(u"display_name"), s(u"Bo") }, { s(u"username"), s(u"bo") } }),
        memberRow(s(u"m-cy"), s(u"cy"), { { s(u"display_name"), s(u"") }, { s(u"username"), s(u"cy") } }),
        memberRow(s(u"m-ann"), s(u"ann"), { { s(u"display_name"), s(u"Ann") } }), memberRow(s(u"m-nn"), s(u"nn"), {}) };
    QList<Role> roles = fixtureRoles();
    roles[2].color = s(u"#ED4245"); // r2
    in.roles = roles;
    // bo's roles are given lowest first, so the badge order checked below has to come from the
    // model and not from the input.
    in.memberRoles.insert(s(u"m-bo"), { s(u"r1"), s(u"r2") });
    in.memberRoles.insert(s(u"m-cy"), { s(u"r1") });
    in.myId = s(u"ann");
    in.rights = { true, true, true };

    const MembersSectionModel owner = membersSectionFor(in);
    QCOMPARE(owner.count, s(u"4 members"));
    QStringList names;
    for (const MemberSettingsRow &row : owner.rows)
        names.append(row.name + (row.isOwner ? s(u" (Owner)") : QString()));
    QCOMPARE(names, (QStringList { s(u"Ann (Owner)"), s(u"Bo"), s(u"cy"), s(u"Unknown") }));
    QCOMPARE(owner.rows[0].actions, (flows::MemberActions { true, false, false, true }));
    QCOMPARE(owner.rows[1].actions, (flows::MemberActions { true, true, true, false }));
    // Badges highest first; the name takes the highest coloured role's colour.
    QCOMPARE(owner.rows[1].roles.size(), 2);
    QCOMPARE(owner.rows[1].roles[0].name, s(u"r2"));
    QCOMPARE(owner.rows[1].nameColor, std::optional<QColor>(QColor(0xED, 0x42, 0x45)));
    QCOMPARE(owner.rows[2].nameColor, std::nullopt);

    // bo (rank 3) with the same rights acts only on cy (rank 2) and the roleless member.
    in.myId = s(u"bo");
    const MembersSectionModel moderator = membersSectionFor(in);
    // Row 0 is ann, who holds no role here, yet as owner she is out of bo's reach. Row 1 is bo
    // himself, whose rank is not below his own.
    QCOMPARE(moderator.rows[0].actions, flows::MemberActions {});
    QCOMPARE(moderator.rows[1].actions, flows::MemberActions {});
    QCOMPARE(moderator.rows[2].actions, (flows::MemberActions { true, true, true, false }));
    QCOMPARE(moderator.rows[3].actions, (flows::MemberActions { true, true, true, false }));
    // cy (rank 2) with Kick Members outranks only the member without roles.
    in.myId = s(u"cy");
    in.rights = { false, true, false };
    const MembersSectionModel kicker = membersSectionFor(in);
    // bo's rank 3 is above cy's 2, so row 1 offers nothing even with the right to kick. Row 3 is
    // left with just the one action that right allows.
    QCOMPARE(kicker.rows[1].actions, flows::MemberActions {});
    QCOMPARE(kicker.rows[3].actions, (flows::MemberActions { false, true, false, false }));

    in.rows = { in.rows.first() };
    QCOMPARE(membersSectionFor(in).count, s(u"1 members"));
}
