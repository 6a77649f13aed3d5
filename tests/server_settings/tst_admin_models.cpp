/*
 * Checks the functions behind the permission, ownership transfer and ban views by calling them
 * with plain values and comparing what they return, so no widget is created. Many tests walk a
 * table of named cases, and the name is printed when a case fails. The override tests build on
 * each other's ideas: a tap changes the effective pair, the change is kept as pending, and a save
 * removes what was written.
 */
#include "tst_admin_models.h"

#include "settings_helpers.h"
#include "support/text.h"
#include "ui/server_settings/bans_section.h"
#include "ui/server_settings/override_models.h"
#include "ui/server_settings/transfer_models.h"

#include <QJsonObject>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::ui::server_settings;
using models::Permission;
using models::Permissions;
using providers::OverrideEntry;

namespace {

// Keeps the order of the list, so comparing the result checks the sorting as well as the choice.
QStringList ids(const QList<models::Role> &roles)
{
    QStringList out;
    for (const models::Role &r : roles)
        out.append(r.id);
    return out;
}

// Undefined leaves the key out, while Null stores the key with a null value, so both kinds of
// missing name can be tested.
QJsonObject member(const QString &userId, const QJsonValue &displayName, const QJsonValue &username)
{
    QJsonObject user;
    if (!displayName.isUndefined())
        user.insert(s(u"display_name"), displayName);
    if (!username.isUndefined())
        user.insert(s(u"username"), username);
    return { { s(u"user_id"), userId }, { s(u"users"), user } };
}

} // namespace

// The lists are compared in order, because the dialog shows its rows in this order. Both types
// have seven rows and start with View Channel.
void TestAdminModels::overrideRowsFollowTheChannelType()
{
    auto labels = [](models::ChannelType type) {
        QStringList out;
        for (const Permission &p : overridePermissionsFor(type))
            out.append(p.label());
        return out;
    };
    QCOMPARE(labels(models::ChannelType::Text),
        (QStringList { s(u"View Channel"), s(u"Send Messages"), s(u"Manage Messages"), s(u"Attach Files"),
            s(u"Embed Links"), s(u"Mention Everyone"), s(u"Pin Messages") }));
    QCOMPARE(labels(models::ChannelType::Voice),
        (QStringList { s(u"View Channel"), s(u"Connect"), s(u"Speak"), s(u"Use Camera"), s(u"Screen Share"),
            s(u"Mute Members"), s(u"Deafen Members") }));
}

// One permission is tapped three times per case, going from Inherit to Allow, Deny and back. After
// each tap both the effective pair and the pending list are checked.
void TestAdminModels::tapsCycleAndRecordPendingChanges()
{
    const Permission b = Permission::SendMessages;
    // Move Members has no row for either channel type, so a tap has to leave this bit alone.
    const qint64 move = bit(Permission::MoveMembers);
    struct Case {
        const char *name;
        std::optional<OverrideEntry> saved;
        // The effective pair expected after the first, second and third tap.
        QList<std::optional<OverrideEntry>> afterEachTap;
    };
    // None: the entry is gone; a pair without a value: a pending removal.
    const QList<Case> cases {
        { "no saved override", std::nullopt,
            { OverrideEntry { bit(b), 0 }, OverrideEntry { 0, bit(b) }, std::nullopt } },
        { "saved allow", OverrideEntry { bit(b), 0 },
            { OverrideEntry { 0, bit(b) }, OverrideEntry {}, OverrideEntry { bit(b), 0 } } },
        { "bits without a row pass through", OverrideEntry { bit(b) | move, 0 },
            { OverrideEntry { move, bit(b) }, OverrideEntry { move, 0 }, OverrideEntry { move | bit(b), 0 } } },
    };
    for (const Case &c : cases) {
        providers::RoleOverrides saved;
        if (c.saved)
            saved.insert(s(u"r"), *c.saved);
        // Another role's change is already waiting, so the test can tell whether the tapped role
        // keeps its place behind it.
        PendingOverrides pending { { s(u"first"), OverrideEntry { 1, 0 } } };
        for (const std::optional<OverrideEntry> &expected : c.afterEachTap) {
            // Each tap starts from the result of the one before, with the pending pair taking the
            // place of the saved one.
            const OverrideEntry now = effectiveOverride(pending, saved, s(u"r"));
            pending = withChange(pending, saved, s(u"r"), cycledOverride(now, b));
            QCOMPARE(effectiveOverride(pending, saved, s(u"r")), expected.value_or(OverrideEntry {}));
            const bool zero = !expected || *expected == OverrideEntry {};
            // With nothing stored there is nothing to remove on the server, so going back to
            // Inherit drops the entry and leaves only "first".
            if (zero && !c.saved) {
                QVERIFY2(pending.size() == 1, c.name);
            } else {
                // Replaced in place: the first change keeps its turn.
                QVERIFY2(pending.size() == 2 && pending.at(1).roleId == s(u"r"), c.name);
                // Only a pair of zeros counts as a removal. In the "saved allow" case that is the
                // second tap; the third gives the saved pair again but still stays pending as a
                // write. With the Move Members bit left, the pair isn't zero and must be written.
                QVERIFY2(removesOverride(pending.at(1)) == zero, c.name);
            }
        }
    }
    // If both bits are set, Allow wins.
    QCOMPARE(overrideStateOf({ bit(b), bit(b) }, b), OverrideState::Allow);
}

void TestAdminModels::savedPendingKeepsWhatChangedMeanwhile()
{
    // What the save sent: a pair for a, and a removal for b.
    const PendingOverrides written { { s(u"a"), OverrideEntry { 1, 0 } }, { s(u"b"), std::nullopt } };
    // While the writes ran: a changed again, c changed for the first time; b untouched.
    const PendingOverrides now { { s(u"a"), OverrideEntry { 0, 1 } }, { s(u"b"), std::nullopt },
        { s(u"c"), OverrideEntry { 2, 0 } } };
    // a differs from what was written and c was never written, so both stay; b is unchanged and
    // goes.
    QCOMPARE(pendingAfterSave(now, written),
        (PendingOverrides { { s(u"a"), OverrideEntry { 0, 1 } }, { s(u"c"), OverrideEntry { 2, 0 } } }));
    QCOMPARE(pendingAfterSave(written, written), PendingOverrides {});
}

// A viewer is offered only roles strictly below their own rank, highest first, and only with the
// needed permissions in the channel. The owner passes both checks.
void TestAdminModels::offeredRolesFollowRank()
{
    // Order [d, r1, r2, r3]; x is not listed and ranks above all.
    const QStringList order { s(u"d"), s(u"r1"), s(u"r2"), s(u"r3") };
    // Deliberately not in rank order, so the expected lists also prove the sorting.
    const QList<models::Role> roles { role(s(u"d"), true), role(s(u"r1")), role(s(u"x")), role(s(u"r3")),
        role(s(u"r2")) };
    struct Case {
        const char *name;
        OverrideViewer viewer;
        QStringList offered;
    };
    // The viewer's mask in the channel.
    const qint64 member = bit(Permission::ViewChannel) | bit(Permission::SendMessages);
    // Managing overrides takes View Channel together with Manage Channels or Manage Roles; the
    // cases below take these away one at a time.
    const qint64 manager = member | bit(Permission::ManageChannels);
    // Ranks count from 1 along the order: d is 1, r1 is 2, r2 is 3, r3 is 4 and the unlisted x is
    // 5. A viewer at 3 therefore gets r1 and d. At 1 even d isn't below them, so the list is
    // empty.
    const QList<Case> cases {
        { "owner", { { true, 999999 }, 0 }, { s(u"x"), s(u"r3"), s(u"r2"), s(u"r1"), s(u"d") } },
        { "holds r2", { { false, 3 }, manager }, { s(u"r1"), s(u"d") } },
        { "holds x", { { false, 5 }, manager }, { s(u"r3"), s(u"r2"), s(u"r1"), s(u"d") } },
        { "holds r2 without Manage Channels", { { false, 3 }, member }, {} },
        { "holds r2 with Manage Roles instead", { { false, 3 }, member | bit(Permission::ManageRoles) },
            { s(u"r1"), s(u"d") } },
        { "holds r2 in a channel they cannot view", { { false, 3 }, manager & ~bit(Permission::ViewChannel) }, {} },
        { "holds no role", { { false, 1 }, manager }, {} },
        { "nobody signed in", { { false, -1 }, manager }, {} },
    };
    for (const Case &c : cases)
        QVERIFY2(ids(offeredOverrideRoles(roles, order, c.viewer)) == c.offered, c.name);
}

// Changes one input at a time and checks which body the dialog shows, what its rows say and
// whether it takes input.
void TestAdminModels::dialogBodyFollowsSelectionAndLoad()
{
    ChannelPermissionsInputs in;
    in.roles
        = { role(s(u"d"), true, bit(Permission::ViewChannel)), role(s(u"r1"), false, 0), role(s(u"r2"), false, 0) };
    in.roleOrder = { s(u"d"), s(u"r1"), s(u"r2") };
    // Rank 3 is that of r2, so this viewer can edit r1 and d. The mask holds only three
    // permissions, which decides the locked rows further down.
    in.viewer = { { false, 3 },
        bit(Permission::ViewChannel) | bit(Permission::SendMessages) | bit(Permission::ManageChannels) };
    in.saved = { { s(u"d"), OverrideEntry { 0, bit(Permission::SendMessages) } } };
    in.load = OverridesLoad::Loaded;
    const auto text = models::ChannelType::Text;

    ChannelPermissionsModel m = channelPermissionsFor(in, text, std::nullopt, {}, false);
    QCOMPARE(m.body, OverrideBody::NoRole);
    QVERIFY(!m.showButtons);
    // A selected role that no longer exists counts as no selection.
    m = channelPermissionsFor(in, text, s(u"gone"), {}, false);
    QCOMPARE(m.body, OverrideBody::NoRole);
    // r2 sits at the viewer's own rank.
    m = channelPermissionsFor(in, text, s(u"r2"), {}, false);
    QCOMPARE(m.body, OverrideBody::NotEditable);

    m = channelPermissionsFor(in, text, s(u"d"), {}, false);
    QCOMPARE(m.body, OverrideBody::Rows);
    QVERIFY(m.editable);
    QCOMPARE(m.rows.size(), 7);
    QCOMPARE(m.rows.at(0).state, OverrideState::Inherit);
    // View Channel is in d's own server mask, so Inherit means allowed here. Manage Messages, in
    // row 2, is not in that mask.
    QVERIFY(m.rows.at(0).serverAllowed);
    // Send Messages shows the stored Deny.
    QCOMPARE(m.rows.at(1).state, OverrideState::Deny);
    QVERIFY(!m.rows.at(2).serverAllowed);
    // Chips for r1 and d, in that order; r2 isn't below the viewer and gets none.
    QCOMPARE(m.chips.size(), 2);
    QVERIFY(m.chips.at(1).selected);
    // Rows of bits the viewer lacks in the channel say so; the owner lacks none.
    QStringList locked;
    for (const OverrideRowModel &row : m.rows) {
        if (row.locked) {
            QCOMPARE(*row.locked, s(u"You can only override permissions you have in this channel."));
            locked.append(row.label);
        }
    }
    // Of the seven rows the viewer has only View Channel and Send Messages, so the other five are
    // locked.
    QCOMPARE(locked,
        (QStringList { s(u"Manage Messages"), s(u"Attach Files"), s(u"Embed Links"), s(u"Mention Everyone"),
            s(u"Pin Messages") }));
    const OverrideViewer viewer = in.viewer;
    // The mask is 0 on purpose: the owner has no locked rows even without a single bit.
    in.viewer = { { true, 999999 }, 0 };
    m = channelPermissionsFor(in, text, s(u"d"), {}, false);
    QVERIFY(std::none_of(m.rows.cbegin(), m.rows.cend(), [](const OverrideRowModel &row) { return row.locked; }));
    in.viewer = viewer;

    // Until the stored rows are in, and after a failed load, nothing takes input.
    for (const OverridesLoad load : { OverridesLoad::Loading, OverridesLoad::Failed }) {
        in.load = load;
        in.loadError = s(u"Server error.");
        // A pending removal is passed in as well, and it doesn't make the dialog editable.
        m = channelPermissionsFor(in, text, s(u"d"), { { s(u"d"), std::nullopt } }, false);
        QVERIFY(!m.editable);
        // The text is set in both rounds but shown only after a failure, so an old message can't
        // appear during a reload.
        QCOMPARE(m.loadError, load == OverridesLoad::Failed ? s(u"Server error.") : QString());
    }
}

// Covers both the search and the place of the list, including missing names and a field without a
// size.
void TestAdminModels::transferSearchMatchesAndPlacesSuggestions()
{
    // The second member can be found only by username, and the fourth has no name at all.
    const QList<QJsonObject> candidates { member(s(u"1"), s(u"Ann Lee"), s(u"ann")),
        member(s(u"2"), QJsonValue::Null, s(u"bob_annex")), member(s(u"3"), s(u"Cy"), s(u"cy")),
        member(s(u"4"), QJsonValue::Undefined, QJsonValue::Undefined) };
    auto userIds = [](const QList<QJsonObject> &rows) {
        QStringList out;
        for (const QJsonObject &row : rows)
            out.append(row.value(QLatin1String("user_id")).toString());
        return out;
    };
    // Case is ignored and the text may stand anywhere, so "ANN" finds "Ann Lee" and "bob_annex".
    QCOMPARE(userIds(transferMatches(candidates, s(u"ANN"))), (QStringList { s(u"1"), s(u"2") }));
    // Not trimmed: a trailing space must be in the name.
    QCOMPARE(userIds(transferMatches(candidates, s(u"ann "))), QStringList { s(u"1") });
    // An empty search matches nobody, instead of listing every member.
    QCOMPARE(userIds(transferMatches(candidates, QString())), QStringList {});
    QCOMPARE(userIds(transferMatches(candidates, s(u"c"))), QStringList { s(u"3") });

    const QRect field(20, 100, 300, 48);
    struct Case {
        const char *name;
        QRect field;
        int windowHeight;
        int matches;
        std::optional<QRect> box;
    };
    // The box takes the field's left edge and width and starts 26 below its top: 100 + 26 = 126.
    // Each match adds 56, up to four: ten matches give 224. In the 700 high window only 40 are
    // left below 660, but the box keeps one full row.
    const QList<Case> cases {
        { "one match", field, 800, 1, QRect(20, 126, 300, 56) },
        { "three matches", field, 800, 3, QRect(20, 126, 300, 168) },
        { "ten matches are capped", field, 800, 10, QRect(20, 126, 300, 224) },
        { "no room below still gives one row", QRect(20, 634, 300, 48), 700, 5, QRect(20, 660, 300, 56) },
        { "no matches", field, 800, 0, std::nullopt },
        { "not laid out", QRect(), 800, 2, std::nullopt },
    };
    for (const Case &c : cases)
        QVERIFY2(suggestionBoxFor(c.field, c.windowHeight, c.matches) == c.box, c.name);
}

// Both conditions must hold. Spaces and tabs around the word are ignored, but its case and any
// space inside it count.
void TestAdminModels::transferNeedsMemberAndWord()
{
    QVERIFY(transferConfirmed(true, s(u"TRANSFER")));
    QVERIFY(transferConfirmed(true, s(u"  TRANSFER\t")));
    QVERIFY(!transferConfirmed(false, s(u"TRANSFER")));
    QVERIFY(!transferConfirmed(true, s(u"transfer")));
    QVERIFY(!transferConfirmed(true, s(u"TRANS FER")));
}

void TestAdminModels::bansShowNameAndReason()
{
    // One complete ban, one with a null reason and an empty display name, and one with no reason
    // key and no names.
    const QList<QJsonObject> rows {
        { { s(u"user_id"), s(u"u1") }, { s(u"reason"), s(u"spam") },
            { s(u"users"),
                QJsonObject { { s(u"display_name"), s(u"Ann") }, { s(u"avatar_path"), s(u"avatars/a.png") } } } },
        { { s(u"user_id"), s(u"u2") }, { s(u"reason"), QJsonValue::Null },
            { s(u"users"), QJsonObject { { s(u"display_name"), s(u"") }, { s(u"username"), s(u"bob") } } } },
        { { s(u"user_id"), s(u"u3") }, { s(u"users"), QJsonObject {} } },
    };
    // Until loading is done the rows are ignored and the model stays at its defaults.
    QCOMPARE(bansFor(false, rows), BansModel {});
    const BansModel model = bansFor(true, rows);
    // The name falls back from display name to username to "Unknown", and an empty display name
    // counts as missing. A null or absent reason becomes an empty string.
    QCOMPARE(model.rows,
        (QList<BanRowModel> { { s(u"u1"), s(u"Ann"), s(u"avatars/a.png"), s(u"spam") },
            { s(u"u2"), s(u"bob"), std::nullopt, QString() }, { s(u"u3"), s(u"Unknown"), std::nullopt, QString() } }));
}
