/*
 * Drives the member section, the role dialog, the ownership transfer and the member list through
 * backend sessions, then sends the same kinds of writes past the screens. Each test builds its own
 * five-member server, whose accounts act as viewers of different rank. Widgets are found by object
 * name, results are polled for, and what was stored is read back from the database. Two kinds of
 * id run side by side: tiles, kicks and role assignments go by the id of the membership row, while
 * bans, presence and suggestions go by the account's id. A helper given the wrong kind looks for
 * the wrong thing.
 */
#include "tst_members_backend.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "module/backend_session.h"
#include "providers/auth_providers.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "settings_user.h"
#include "supabase/supabase_client.h"
#include "support/coro_test.h"
#include "support/text.h"
#include "ui/dashboard/member_list_wiring.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/role_assignment_dialog.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/text_field.h"
#include "ui/panels/member_list.h"
#include "ui/panels/panel_deps.h"
#include "ui/server_settings/members_section.h"
#include "ui/server_settings/transfer_ownership_dialog.h"
#include "utils/friendly_error.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::ui::server_settings;

namespace {

/// The ranked server with three more members: a peer holding r2 as the
/// member does, a lower member holding r1 and one without roles.
struct Guild {
    // The owner's session makes each role assignment, and each one follows its own join because
    // assignRole takes the membership id that joinServer returns. No role is assigned to the
    // member here; it comes with the ranked server.
    Guild()
        : owner(s(u"own"))
        , member(s(u"mod"))
        , peer(s(u"peer"))
        , low(s(u"low"))
        , plain(s(u"pln"))
        , ranked(owner, member)
    {
        auto &roles = owner.session->roles().roleServiceProvider.get();
        peerId = joinServer(owner, peer, ranked.serverId);
        runTask(roles.assignRole(peerId, ranked.r2));
        lowId = joinServer(owner, low, ranked.serverId);
        runTask(roles.assignRole(lowId, ranked.r1));
        plainId = joinServer(owner, plain, ranked.serverId);
        // The owner did not come in through joinServer above, so the membership id is looked up.
        // The filter is the account alone and the first row is taken, which holds as long as this
        // owner belongs to no other server.
        ownerId = rowsWhere(owner.session->client(), s(u"server_members"), s(u"user_id"), owner.id())
                      .first()[s(u"id")]
                      .toString();
    }
    // The accounts must stay declared ahead of the ranked server: members are built in declaration
    // order, whatever the initializer list says, and the server is built from the owner and the
    // member. Destruction runs the other way, so the server goes first.
    SettingsUser owner;
    SettingsUser member;
    SettingsUser peer;
    SettingsUser low;
    SettingsUser plain;
    RankedServer ranked;
    // Membership row ids, filled in by the constructor body. The matching account ids come from
    // id() on each user.
    QString ownerId, peerId, lowId, plainId;
};

// Selects the server, opens the settings and returns the section only when it is ready to be
// checked. The default of 5 counts the owner, member, peer, low and plain; a test that has removed
// someone must pass the smaller number, because the size is compared exactly and a mismatch ends
// in null.
MembersSection *openMembers(SettingsUser &user, const QString &serverId, int members = 5)
{
    user.select(serverId);
    user.openSettings();
    // The button is polled for because it need not exist yet when openSettings returns. On a
    // timeout the null result lets the caller's QVERIFY fail instead of a click on a missing
    // widget.
    if (!waitUntil([&] { return user.find(s(u"serverSettings.nav.members")); }))
        return nullptr;
    user.click(s(u"serverSettings.nav.members"));
    MembersSection *section = nullptr;
    // The ranks rest on the member roles, which load on their own.
    const bool loaded = waitUntil([&] {
        // Looked up again on each poll, since the section may appear only some turns after the
        // click.
        section = user.find<MembersSection>(s(u"serverSettings.section.members"));
        return section && section->tiles().size() == members
            && !user.session->roles().memberRolesMapProvider.read().isEmpty();
    });
    // After a timeout the pointer may be set although tiles or ranks are incomplete, so it is
    // dropped rather than handed out.
    return loaded ? section : nullptr;
}

/// The row's visible actions: "roles", "kick", "ban", "transfer", joined by blanks.
QString actionsOf(SettingsUser &user, const QString &memberId)
{
    // The fixed order of this list is the order in the result, so an expected value has to read
    // "roles kick ban" and not "kick roles ban".
    QStringList shown;
    for (const QString &action : { s(u"roles"), s(u"kick"), s(u"ban"), s(u"transfer") }) {
        // A button that was never made and one that is hidden count the same. isVisible also needs
        // each parent widget to be visible, so the viewer's section must be open, or a row with
        // actions reads as empty.
        QWidget *button = user.find(s(u"members.") + action + u'.' + memberId);
        if (button && button->isVisible())
            shown.append(action);
    }
    return shown.join(u' ');
}

// Takes the membership id, as the row's button is named by it. Gives null when the dialog does not
// appear in time; otherwise the pane belongs to the open dialog and must not be used after that
// closes.
ui::kit::RoleAssignmentPane *openRoleDialog(SettingsUser &user, const QString &memberId)
{
    user.click(s(u"members.roles.") + memberId);
    if (!user.waitForModal(s(u"roleAssignment")))
        return nullptr;
    return user.find<ui::kit::RoleAssignmentPane>(s(u"roleAssignment.pane"));
}

// Lists the rows in the pane's own order and marks ticked ones, so one comparison covers which
// roles are offered, their order and their state: a held r2 reads "r2 [x]", a free one "r2".
QStringList rowNames(ui::kit::RoleAssignmentPane *pane)
{
    QStringList names;
    for (ui::kit::RoleCheckRow *row : pane->rows())
        names.append(row->text() + (row->isTicked() ? s(u" [x]") : QString()));
    return names;
}

/// For review: the page as drawn, into $QUENLI_SCREENSHOT_DIR when it is set.
void saveShot(QWidget &page, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUENLI_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // Laid out first: new rows and badges ask for their layout in a later turn.
    waitUntilQuiet();
    page.grab().save(folder + u'/' + name);
}

// Asks the database, not the screen, whether this member holds this role: 0 for no, 1 for yes. The
// viewer's session does the reading, so pass someone who can see the row.
int memberRoleRows(SettingsUser &viewer, const QString &memberId, const QString &roleId)
{
    auto query = viewer.session->client().from(s(u"member_roles"));
    query.select().eq(s(u"member_id"), memberId).eq(s(u"role_id"), roleId);
    return int(runTask(query.execute()).size());
}

} // namespace

// Compares the visible buttons of nine viewer and row pairs with what rank, ownership and
// permissions allow. All screens are opened before the first comparison.
void TestMembersBackend::membersSectionActsByRank()
{
    // Tasks and helpers may throw. The exception is turned into a failure with its text here, and
    // the whole server with its accounts is torn down before the handler runs.
    try {
        Guild guild;
        MembersSection *section = openMembers(guild.owner, guild.ranked.serverId);
        QVERIFY(section);
        QCOMPARE(section->model().count, s(u"5 members"));
        // The owner is expected as the first tile, ahead of members with roles.
        QCOMPARE(section->tiles().first()->row().id, guild.ownerId);
        QVERIFY(section->tiles().first()->row().isOwner);

        // Each viewer's rows as the real ranks make them.
        struct Case {
            // The name is printed when a case fails; the viewer is a pointer because a user is the
            // live session and window, which the cases share.
            const char *name;
            SettingsUser *viewer;
            QString memberId;
            QString actions;
        };
        const QString memberId = guild.ranked.memberId;
        // Rank and permission are told apart by the pairs. On the same row without roles, r2 gives
        // "roles kick" and r1 gives "ban", so each viewer sees just the actions their own role
        // grants. On an equal or higher rank nothing is left, whatever the role grants. The
        // owner's own row swaps kick and ban for the transfer.
        const QList<Case> cases {
            { "owner on their own row", &guild.owner, guild.ownerId, s(u"roles transfer") },
            { "owner on a member", &guild.owner, memberId, s(u"roles kick ban") },
            { "r2 on the owner", &guild.member, guild.ownerId, QString() },
            { "r2 on their own row", &guild.member, memberId, QString() },
            { "r2 on an equal rank", &guild.member, guild.peerId, QString() },
            { "r2 on r1, without Ban Members", &guild.member, guild.lowId, s(u"roles kick") },
            { "r2 on a member without roles", &guild.member, guild.plainId, s(u"roles kick") },
            { "r1 without Manage Roles or Kick Members", &guild.low, guild.plainId, s(u"ban") },
            { "no role: nothing anywhere", &guild.plain, guild.lowId, QString() },
        };
        // The owner's section is open already. Skipping this for the others would make actionsOf
        // return an empty string, and the cases that expect no actions would pass without having
        // looked at anything.
        for (SettingsUser *viewer : { &guild.member, &guild.low, &guild.plain })
            QVERIFY(openMembers(*viewer, guild.ranked.serverId));
        for (const Case &c : cases)
            QVERIFY2(actionsOf(*c.viewer, c.memberId) == c.actions,
                qPrintable(QString::fromLatin1(c.name) + s(u": ") + actionsOf(*c.viewer, c.memberId)));
        QVERIFY(guild.owner.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Walks the whole dialog: search, suggestion, typed confirmation, transfer. Afterwards the same
// open section must show the new order and the lost rights without being opened again.
void TestMembersBackend::ownerTransfersFromTheirOwnRow()
{
    try {
        Guild guild;
        MembersSection *section = openMembers(guild.owner, guild.ranked.serverId);
        QVERIFY(section);
        const QString memberId = guild.ranked.memberId;
        guild.owner.click(s(u"members.transfer.") + guild.ownerId);
        QVERIFY(guild.owner.waitForModal(s(u"transferOwnership.modal")));
        auto *dialog = guild.owner.find<ui::server_settings::TransferOwnershipDialog>(s(u"transferOwnership"));
        // Key events are sent only once the field is shown, as the modal can be found before its
        // content is visible.
        QTRY_VERIFY(dialog->searchField()->isVisible());
        QTest::keyClicks(dialog->searchField(), guild.member.username);
        // Suggestions are named by account id, unlike the rows. There is no wait here, so the list
        // has to follow the typed text within the same turn.
        QWidget *suggestion = guild.owner.find(s(u"transferOwnership.suggestion.") + guild.member.id());
        QVERIFY(suggestion);
        QTest::mouseClick(suggestion, Qt::LeftButton);
        // The confirmation word is typed before the button is pressed, in the capitals the dialog
        // is given here.
        QTest::keyClicks(dialog->confirmField(), s(u"TRANSFER"));
        guild.owner.click(s(u"transferOwnership.transfer"));

        // The new owner moves to the top; the former owner's row loses its controls.
        QTRY_COMPARE(section->tiles().first()->row().id, memberId);
        QVERIFY(section->tiles().first()->row().isOwner);
        // Polled on its own, since the order of the rows and the actions on them need not change
        // in the same turn. The viewer is still the former owner, who now has no action on their
        // own row, nor on the new owner's below.
        QTRY_COMPARE(actionsOf(guild.owner, guild.ownerId), QString());
        QCOMPARE(actionsOf(guild.owner, memberId), QString());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Covers the dialog from both sides: a member who may see a role but not give it, then the owner,
// who gives and takes one. A tick must show what is stored, so it is checked straight after the
// click and again once the write is done.
void TestMembersBackend::roleDialogOffersLowerRolesAndTicksAfterTheWrite()
{
    try {
        Guild guild;
        // r2 (rank 3) may hand out r1 only; r1 carries Ban Members, which
        // the member lacks: the row says so and sends nothing.
        QVERIFY(openMembers(guild.member, guild.ranked.serverId));
        ui::kit::RoleAssignmentPane *pane = openRoleDialog(guild.member, guild.plainId);
        QVERIFY(pane);
        // Only r1 is offered: the viewer's own r2 and the roles above it are left out, and so is
        // the default role.
        QCOMPARE(rowNames(pane), QStringList { s(u"r1") });
        ui::kit::RoleCheckRow *locked = pane->rows().first();
        QVERIFY(!locked->isEnabled());
        QCOMPARE(locked->lockReason(), s(u"You can only assign roles whose permissions you have."));
        // Emptied before the click, so that whatever writesTo finds afterwards was caused by it.
        guild.member.sent.clear();
        QTest::mouseClick(locked, Qt::LeftButton);
        // Waited for before checking that nothing was sent; an absence checked too early would
        // also hold for a request that is merely late.
        QVERIFY(guild.member.settle());
        QVERIFY(guild.member.writesTo(s(u"member_roles"), "POST").isEmpty());
        QVERIFY(guild.member.errors.isEmpty());
        QCOMPARE(rowNames(pane), QStringList { s(u"r1") });
        // Read through the owner's session, so the answer does not rest on the state of the
        // member's own client.
        QCOMPARE(memberRoleRows(guild.owner, guild.plainId, guild.ranked.r1), 0);
        // Closes the dialog in the member's window. The owner has a layer of their own, so the
        // next dialog is a separate one.
        guild.member.layer->top()->close();

        // The owner hands out every non-default role; the peer holds r2 already.
        MembersSection *section = openMembers(guild.owner, guild.ranked.serverId);
        QVERIFY(section);
        pane = openRoleDialog(guild.owner, guild.peerId);
        QVERIFY(pane);
        QCOMPARE(rowNames(pane), (QStringList { s(u"x"), s(u"r3"), s(u"r2 [x]"), s(u"r1") }));
        // Index 1 is r3 in the list just compared. The pointer is used for both clicks, so the row
        // has to outlive the first write.
        ui::kit::RoleCheckRow *r3 = pane->rows().at(1);
        QTest::mouseClick(r3, Qt::LeftButton);
        // Not before the write is in.
        QVERIFY(!r3->isTicked());
        QTRY_VERIFY(r3->isTicked());
        // The tick alone could be a local change; the stored row shows that the role was really
        // given.
        QCOMPARE(memberRoleRows(guild.owner, guild.peerId, guild.ranked.r3), 1);
        // The row behind the dialog shows the new badge.
        const auto badgesOfPeer = [&] {
            QStringList names;
            for (MemberSettingsTile *tile : section->tiles()) {
                if (tile->row().id == guild.peerId) {
                    for (const RoleBadgeModel &badge : tile->row().roles)
                        names.append(badge.name);
                }
            }
            return names;
        };
        QTRY_COMPARE(badgesOfPeer(), (QStringList { s(u"r3"), s(u"r2") }));
        QTest::mouseClick(r3, Qt::LeftButton);
        // Taking a role away follows the same rule in reverse: the tick stays until the removal is
        // stored.
        QVERIFY(r3->isTicked());
        QTRY_VERIFY(!r3->isTicked());
        QCOMPARE(memberRoleRows(guild.owner, guild.peerId, guild.ranked.r3), 0);
        QTRY_COMPARE(badgesOfPeer(), QStringList { s(u"r2") });
        QVERIFY(guild.owner.errors.isEmpty());
        saveShot(guild.owner.page, s(u"role_dialog.png"));
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Removes two of the five members through the dialogs: first the owner bans the low one, then the
// member kicks the one without roles. The second half depends on the first for its counts, 5 to 4
// to 3.
void TestMembersBackend::kickAndBanFromTheSection()
{
    try {
        Guild guild;
        MembersSection *section = openMembers(guild.owner, guild.ranked.serverId);
        QVERIFY(section);
        saveShot(guild.owner.page, s(u"members_section.png"));

        // A ban with a reason of blanks stores none and ends the membership.
        guild.owner.click(s(u"members.ban.") + guild.lowId);
        QVERIFY(guild.owner.waitForModal(s(u"banMember")));
        QString lowName;
        // The name is read from the tile, as the dialog must show the same name as the row,
        // whichever name that is.
        for (MemberSettingsTile *tile : section->tiles()) {
            if (tile->row().id == guild.lowId)
                lowName = tile->row().name;
        }
        QCOMPARE(
            guild.owner.find<QLabel>(s(u"banMember.text"))->text(), s(u"Ban ") + lowName + s(u" from the server?"));
        QTest::keyClicks(guild.owner.find<QLineEdit>(s(u"banMember.reason")), s(u"   "));
        guild.owner.click(s(u"banMember.confirm"));
        // Five less the banned member. No kick is sent, so the shrinking list shows that the ban
        // alone ends the membership.
        QTRY_COMPARE(section->tiles().size(), 4);
        // Bans are looked up by the account id; the membership id used for the button above is
        // gone with its row.
        const QJsonArray bans
            = rowsWhere(guild.owner.session->client(), s(u"server_bans"), s(u"user_id"), guild.low.id());
        QCOMPARE(bans.size(), 1);
        QVERIFY(bans.first()[s(u"reason")].isNull());
        QCOMPARE(bans.first()[s(u"banned_by")].toString(), guild.owner.id());
        // The client sent none either.
        const QList<QByteArray> sent = guild.owner.writesTo(s(u"server_bans"), "POST");
        QCOMPARE(sent.size(), 1);
        QVERIFY2(sent.first().contains("\"reason\":null"), sent.first().constData());

        // A kick the member's rank allows, from their own section.
        MembersSection *theirs = openMembers(guild.member, guild.ranked.serverId, 4);
        QVERIFY(theirs);
        QCOMPARE(theirs->tiles().size(), 4);
        // Works because the member's role carries the kick permission and the target has no role,
        // hence a lower rank.
        guild.member.click(s(u"members.kick.") + guild.plainId);
        QVERIFY(guild.member.waitForModal(s(u"kickMember")));
        guild.member.click(s(u"kickMember.confirm"));
        QTRY_COMPARE(theirs->tiles().size(), 3);
        // Checked from the owner's session, so the row is gone in the database and not just from
        // the list of the one who kicked.
        QVERIFY(rowsWhere(guild.owner.session->client(), s(u"server_members"), s(u"id"), guild.plainId).isEmpty());
        QVERIFY(guild.owner.errors.isEmpty());
        QVERIFY(guild.member.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Puts the dashboard's member list on the owner's page and checks grouping, presence, colour and
// the row menu. Stored status and cached status are made to differ on purpose, so the result shows
// which one the list follows.
void TestMembersBackend::memberListGroupsAndFollowsPresence()
{
    try {
        Guild guild;
        SettingsUser &owner = guild.owner;
        // The stored row says offline, as it does before the first presence
        // write; the cache holds the live status, as the presence writer sets it.
        auto update = owner.session->client().from(s(u"users"));
        update.update(QJsonObject { { s(u"status"), s(u"offline") } }).eq(s(u"id"), owner.id());
        runTask(update.execute());
        owner.select(guild.ranked.serverId);
        auto &cache = owner.session->auth().userCacheProvider;
        // Three of the five are made present, and low is idle rather than online to show that idle
        // still counts as being there. Peer and plain are left alone and must end up offline.
        for (SettingsUser *online : { &guild.owner, &guild.member, &guild.low }) {
            // A user not in the cache yet is fetched first, because updateLocal is given a
            // complete user and only status and last-seen time are changed here.
            std::optional<models::User> user = cache.read()->value(online->id());
            if (!user)
                user = runTask(cache.get().fetch(online->id()));
            QVERIFY(user);
            user->status = online == &guild.low ? models::UserStatus::Idle : models::UserStatus::Online;
            user->lastSeen = owner.session->client().clock().now();
            cache.get().updateLocal(online->id(), *user);
        }
        // Only a colour is given, with name and permissions left unset. The heading and the
        // member's row are checked further down, where #ED4245 must come back as the colour 0xED,
        // 0x42, 0x45.
        runTask(owner.session->roles().serverRolesProvider.get().update(
            guild.ranked.r2, std::nullopt, services::ColorUpdate::set(s(u"#ED4245")), std::nullopt));

        ui::panels::PanelDeps deps { owner.session->auth(), owner.session->presence(), owner.session->servers(),
            owner.session->permissions(), owner.session->messages(), owner.session->social(), owner.session->roles(),
            *owner.theme, owner.context->errorZone() };
        auto *list = ui::dashboard::makeMemberList(deps);
        // The parent owns the list from here on and deletes it with the page. Setting a parent
        // also hides a widget, which is why show comes after it.
        list->setParent(&owner.page);
        list->setGeometry(0, 0, 260, 600);
        list->show();
        // Puts the list behind the page's other children, so it does not cover the overlays that
        // share the page.
        list->lower();
        // Headings by their text, members by their user id.
        const auto shown = [&] {
            QStringList rows;
            for (const ui::panels::MemberRow &row : list->model().rows)
                rows.append(row.kind == ui::panels::MemberRow::Kind::Member ? row.userId : row.text);
            return rows;
        };
        // Heading text is the role name in capitals, an em dash and the number of members below
        // it. The count is 1 although two hold r2, because the peer is offline and is listed under
        // that heading instead.
        const QString r2 = s(u"R2 \u2014 1");
        QTRY_VERIFY(shown().contains(r2));
        // One copy serves both comparisons below, so they look at the same state of the list.
        const QStringList rows = shown();
        // Eight entries have a fixed order: the total, two role groups with one member each, the
        // online group holding the owner, who has no role, and the offline heading. The two
        // offline members follow and are compared as a set, so their order is left open.
        QCOMPARE(rows.mid(0, 8),
            (QStringList { s(u"Members \u2014 5"), r2, guild.member.id(), s(u"R1 \u2014 1"), guild.low.id(),
                s(u"ONLINE \u2014 1"), owner.id(), s(u"OFFLINE \u2014 2") }));
        QCOMPARE(QSet<QString>(rows.cbegin() + 8, rows.cend()), (QSet<QString> { guild.peer.id(), guild.plain.id() }));
        // Returns a copy, which stays valid if the model is rebuilt. An account that is not listed
        // gives a default row.
        const auto rowOf = [&](const QString &userId) {
            for (const ui::panels::MemberRow &row : list->model().rows) {
                if (row.userId == userId)
                    return row;
            }
            return ui::panels::MemberRow {};
        };
        // The own dot is the live status, not the row's "offline".
        QVERIFY(rowOf(owner.id()).avatar.online);
        QCOMPARE(rowOf(owner.id()).avatar.status, std::optional<models::UserStatus>(models::UserStatus::Online));
        QCOMPARE(rowOf(guild.low.id()).avatar.status, std::optional<models::UserStatus>(models::UserStatus::Idle));
        QCOMPARE(rowOf(guild.member.id()).color, std::optional<QColor>(QColor(0xED, 0x42, 0x45)));
        QVERIFY(rowOf(guild.peer.id()).dimmed && rowOf(guild.plain.id()).dimmed);
        saveShot(*list, s(u"member_list.png"));

        // The owner's own row offers only "Manage Roles".
        const QRect own = list->rowRect(rowOf(owner.id()).id);
        QTest::mouseClick(list->list()->viewport(), Qt::RightButton, {}, own.center());
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget *menu = QApplication::activePopupWidget();
        // Kick and Ban must be missing from the menu altogether; an item that was only disabled
        // would be found and fail the test.
        QVERIFY(menu->findChild<QWidget *>(s(u"contextMenu.item:Manage Roles")));
        QVERIFY(!menu->findChild<QWidget *>(s(u"contextMenu.item:Kick")));
        QVERIFY(!menu->findChild<QWidget *>(s(u"contextMenu.item:Ban")));
        // activePopupWidget is shared by the whole application, so a menu left open would be found
        // by whatever asks next.
        menu->close();
        QVERIFY(owner.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// The same writes the screens hide, sent straight to the REST interface as
// any program holding the member's token could.
void TestMembersBackend::moderationWritesAreRefusedOverRest()
{
    try {
        Guild guild;
        // A plain lower role, so only the member's rank decides.
        auto &roles = guild.owner.session->roles().roleServiceProvider.get();
        // Made by the owner, so it is ready before the member's writes are tried.
        const QString r0 = runTask(roles.createRole(s(u"r0"), guild.ranked.serverId)).id;
        // Gives the peer a role that the last refused case tries to take; without it that removal
        // would find no row and prove nothing.
        runTask(roles.assignRole(guild.peerId, r0));
        // Asks for the ids of the removed rows, so the size of the result tells how many rows were
        // really deleted.
        const auto remove = [](SettingsUser &user, const QString &table, const QString &column, const QString &id) {
            auto query = user.session->client().from(table);
            query.remove().eq(column, id).select(s(u"id"));
            return runTask(query.execute());
        };
        const auto insert = [](SettingsUser &user, const QString &table, QJsonObject values) {
            return runTask(user.session->client().from(table).insert(values).execute());
        };
        // The acting user is named as the one who banned, so a refusal cannot be blamed on a row
        // written in someone else's name.
        const auto ban = [&](SettingsUser &user, SettingsUser &target) {
            insert(user, s(u"server_bans"),
                { { s(u"server_id"), guild.ranked.serverId }, { s(u"user_id"), target.id() },
                    { s(u"banned_by"), user.id() }, { s(u"reason"), s(u"x") } });
        };
        const auto assign = [&](SettingsUser &user, const QString &memberId, const QString &roleId) {
            insert(user, s(u"member_roles"), { { s(u"member_id"), memberId }, { s(u"role_id"), roleId } });
        };
        SettingsUser &member = guild.member;
        // Each case leaves one reason for refusal. Kicks come from the member, who may kick lower
        // ranks; bans on higher ranks come from low, who holds the ban permission the member
        // lacks. For the assignments, r3 is tried on a lower member, while r0 is tried on the
        // owner and on oneself.
        const QList<RefusedWrite> refused {
            { "kick the owner", [&] { remove(member, s(u"server_members"), s(u"id"), guild.ownerId); } },
            { "kick an equal rank", [&] { remove(member, s(u"server_members"), s(u"id"), guild.peerId); } },
            { "ban without Ban Members", [&] { ban(member, guild.plain); } },
            { "ban the owner", [&] { ban(guild.low, guild.owner); } },
            { "ban a higher rank", [&] { ban(guild.low, member); } },
            { "assign a role above one's rank", [&] { assign(member, guild.plainId, guild.ranked.r3); } },
            { "assign a role to the owner", [&] { assign(member, guild.ownerId, r0); } },
            { "assign a role to oneself", [&] { assign(member, guild.ranked.memberId, r0); } },
            { "take a role from an equal rank",
                [&] {
                    // Written out because the helper above filters by a single column, and here
                    // the pair of member and role picks the row.
                    auto query = member.session->client().from(s(u"member_roles"));
                    query.remove().eq(s(u"member_id"), guild.peerId).eq(s(u"role_id"), r0).select(s(u"member_id"));
                    runTask(query.execute());
                } },
        };
        const QString accepted = firstAccepted(refused);
        // Empty means that none got through; otherwise the text is shown as the failure message.
        QVERIFY2(accepted.isEmpty(), qPrintable(accepted));
        auto &client = guild.owner.session->client();
        // The data is checked apart from the replies: still five members, no bans, the peer keeps
        // r0 and the owner did not get it.
        QCOMPARE(rowsWhere(client, s(u"server_members"), s(u"server_id"), guild.ranked.serverId).size(), 5);
        QVERIFY(rowsWhere(client, s(u"server_bans"), s(u"server_id"), guild.ranked.serverId).isEmpty());
        QCOMPARE(memberRoleRows(guild.owner, guild.peerId, r0), 1);
        QCOMPARE(memberRoleRows(guild.owner, guild.ownerId, r0), 0);

        // Below one's rank the same writes go through.
        assign(member, guild.plainId, r0);
        QCOMPARE(memberRoleRows(guild.owner, guild.plainId, r0), 1);
        QCOMPARE(remove(member, s(u"server_members"), s(u"id"), guild.plainId).size(), 1);
        // The only write here goes to the bans, yet the membership row is gone afterwards, so the
        // backend itself ends it.
        ban(guild.owner, guild.peer);
        QVERIFY(rowsWhere(client, s(u"server_members"), s(u"id"), guild.peerId).isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}
