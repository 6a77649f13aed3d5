/*
 * Checks channel permission overrides, bans and the transfer of a server, through the dialogs as
 * well as straight over REST. Each test signs in its own users and builds a RankedServer, then
 * acts as one of them and compares the dialog's model, the requests in `sent` and the rows read
 * back through the owner's client. A test can set transport->answer to make one kind of request
 * fail while the others still reach the backend. The bodies sit in try blocks because the helpers
 * report trouble by throwing, which QFAIL turns into a failed test.
 */
#include "tst_admin_backend.h"

#include "../settings_helpers.h"
#include "core/errors.h"
#include "models/channel.h"
#include "models/permission.h"
#include "module/backend_session.h"
#include "providers/auth_providers.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "settings_user.h"
#include "supabase/supabase_client.h"
#include "support/coro_test.h"
#include "support/text.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/text_field.h"
#include "ui/server_settings/bans_section.h"
#include "ui/server_settings/channel_permissions_dialog.h"
#include "ui/server_settings/channel_permissions_wiring.h"
#include "ui/server_settings/transfer_ownership_dialog.h"
#include "ui/server_settings/transfer_wiring.h"
#include "utils/friendly_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

#include <functional>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::ui::server_settings;
using models::Permission;
using models::Permissions;

namespace {

/// The server's "general" text channel.
models::Channel generalOf(SettingsUser &user, const QString &serverId)
{
    // Takes the first row of type text and does not look at its name, which is enough as long as
    // the server has one text channel.
    for (const QJsonValue &row : rowsWhere(user.session->client(), s(u"channels"), s(u"server_id"), serverId)) {
        const models::Channel channel = models::Channel::fromJson(row.toObject());
        if (channel.type == models::ChannelType::Text)
            return channel;
    }
    throw std::runtime_error("no text channel");
}

/// r2, which the member holds, also gets Manage Channels.
void grantManageChannels(SettingsUser &owner, const RankedServer &guild)
{
    // The mask is built from newRole again, with the Manage Roles and Kick Members that
    // RankedServer gave r2. Leaving them out would write a mask without them, and the member could
    // no longer edit overrides.
    const qint64 mask = Permissions::grant(
        Permissions::grant(Permissions::grant(Permissions::newRole, Permission::ManageRoles), Permission::KickMembers),
        Permission::ManageChannels);
    runTask(owner.session->roles().roleServiceProvider.get().updateRole(
        guild.r2, std::nullopt, services::ColorUpdate::keep(), mask));
}

/// An owner's ranked server whose member's r2 also grants Manage Channels,
/// and the server's text channel.
struct ChannelAdmins {
    ChannelAdmins(const QString &ownerStem, const QString &memberStem)
        : owner(ownerStem)
        , member(memberStem)
        , guild(owner, member)
    {
        // The grant is written while the member's client has not selected the server yet, so the
        // member loads r2 with Manage Channels already in it.
        grantManageChannels(owner, guild);
        general = generalOf(owner, guild.serverId);
    }

    // The order of the fields matters twice. The guild is built from both users and must follow
    // them, and the tests unpack the struct by position into owner, member, guild and general.
    SettingsUser owner;
    SettingsUser member;
    RankedServer guild;
    models::Channel general;
};

/// Writes an override straight through the REST interface.
void writeOverride(SettingsUser &user, const QString &channelId, const QString &roleId, qint64 allow, qint64 deny)
{
    // None of the dialog's checks apply here, so only the server can refuse. A refusal arrives as
    // a PostgrestError. Writing again for the same channel and role replaces the stored pair.
    runTask(user.session->roles().roleServiceProvider.get().setChannelOverride(channelId, roleId, allow, deny));
}

/// The stored override pairs of a channel, "role allow deny" each.
QStringList storedOverrides(SettingsUser &viewer, const QString &channelId)
{
    QStringList out;
    for (const QJsonValue &row :
        rowsWhere(viewer.session->client(), s(u"channel_permission_overrides"), s(u"channel_id"), channelId))
        out.append(QStringLiteral("%1 %2 %3")
                       .arg(row[s(u"role_id")].toString())
                       .arg(row[s(u"allow")].toInteger())
                       .arg(row[s(u"deny")].toInteger()));
    // The rows come in no promised order, so they are sorted here, and a test that expects more
    // than one must sort its own list too.
    out.sort();
    return out;
}

ChannelPermissionsDialog *openOverrides(SettingsUser &user, const models::Channel &channel)
{
    showChannelPermissions(channelPermissionsDepsOf(*user.session, *user.theme, user.context->errorZone(), user.layer,
                               std::chrono::milliseconds(300)),
        channel);
    ui::kit::Modal *modal = user.waitForModal(s(u"channelPermissions.modal"));
    if (!modal)
        throw std::runtime_error("the overrides dialog did not open");
    // A closed dialog may still wait for its deletion: this one is the modal's.
    return qobject_cast<ChannelPermissionsDialog *>(modal->content());
}

// Waits until no modal is left at all, so it fits only when a single one is open. A dialog pointer
// taken before this call must not be used after it.
void closeTop(SettingsUser &user)
{
    user.layer->top()->close();
    QTRY_VERIFY(user.layer->modals().isEmpty());
}

QStringList roleIdsOfUpserts(SettingsUser &user)
{
    QStringList roles;
    for (const QByteArray &body : user.writesTo(s(u"channel_permission_overrides"), "POST")) {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        // A body may be one object or an array of rows. Of an array only the first row counts, so
        // this fits saves that send one role per request.
        const QJsonObject row = doc.isArray() ? doc.array().first().toObject() : doc.object();
        roles.append(row[s(u"role_id")].toString());
    }
    return roles;
}

/// For review: the page as shown, when a folder for screenshots is set.
void shoot(QWidget &page, const QString &name)
{
    // Does nothing when the variable is unset or empty, so a normal run writes no pictures. The
    // result of save() is not checked, and a missing folder does not fail the test.
    const QString folder = qEnvironmentVariable("QUENLI_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        page.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// True only for code 42501, Postgres's "insufficient privilege". A write that succeeds or fails
// with another database code gives false, and other exceptions pass through.
bool refused(const std::function<void()> &write)
{
    try {
        write();
    } catch (const core::PostgrestError &error) {
        return error.code() == s(u"42501");
    }
    return false;
}

} // namespace

void TestAdminBackend::overridesSaveInOrderAndKeepBitsWithoutARow()
{
    try {
        ChannelAdmins admins(s(u"oli"), s(u"moe"));
        auto &[owner, member, guild, general] = admins;
        // Another client stored Move Members for r1, a bit with no row here.
        const qint64 move = bit(Permission::MoveMembers);
        writeOverride(owner, general.id, guild.r1, move, 0);

        member.select(guild.serverId);
        ChannelPermissionsDialog *dialog = openOverrides(member, general);
        QVERIFY(dialog);
        // Only roles below the member's r2 get a chip, highest first. From the order d, r1, r2, r3
        // with x on top, that leaves r1 and d.
        QTRY_VERIFY(dialog->model().chips.size() == 2);
        QCOMPARE(dialog->model().chips.at(0).id, guild.r1);
        QCOMPARE(dialog->model().chips.at(1).id, guild.d);
        QCOMPARE(member.find<QLabel>(s(u"channelPermissions.title"))->toolTip(), s(u"Permissions — #") + general.name);

        member.click(s(u"channelPermissions.role.") + guild.r1);
        // Until the stored overrides are in, the dialog is not editable and a tap changes nothing,
        // so the clicks have to wait for this.
        QTRY_VERIFY(dialog->model().editable);
        QCOMPARE(dialog->model().rows.size(), 7);
        // One click takes a row from inherit to allow.
        member.click(s(u"channelPermissions.row.sendMessages"));
        member.click(s(u"channelPermissions.role.") + guild.d);
        // Two clicks go from inherit past allow to deny, so the default role ends up denying
        // Attach Files.
        member.click(s(u"channelPermissions.row.attachFiles"));
        member.click(s(u"channelPermissions.row.attachFiles"));
        shoot(member.page, s(u"overrides_dialog_pending"));
        // Forgets the requests made while loading, so that only those of the save are counted
        // below.
        member.sent.clear();
        member.click(s(u"channelPermissions.save"));
        // This is checked before the settling and the screenshot, since the message disappears
        // after a while.
        QTRY_COMPARE(dialog->statusMessage(), s(u"Permissions saved."));
        QVERIFY(member.settle());
        shoot(member.page, s(u"overrides_dialog_saved"));
        // One request per changed role, r1 before d, which is also the order of the chips and of
        // the edits.
        QCOMPARE(roleIdsOfUpserts(member), (QStringList { guild.r1, guild.d }));
        QVERIFY(dialog->pending().isEmpty());
        // r1 keeps Move Members next to the new Send Messages although no row shows that bit.
        // Saving only what the rows show would have wiped it.
        QStringList expected { QStringLiteral("%1 %2 0").arg(guild.r1).arg(move | bit(Permission::SendMessages)),
            QStringLiteral("%1 0 %2").arg(guild.d).arg(bit(Permission::AttachFiles)) };
        expected.sort();
        QCOMPARE(storedOverrides(owner, general.id), expected);
        // The status goes by itself.
        QTRY_VERIFY(dialog->statusMessage().isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestAdminBackend::refusedOverrideKeepsBothEntriesPending()
{
    try {
        ChannelAdmins admins(s(u"oto"), s(u"mai"));
        auto &[owner, member, guild, general] = admins;
        member.select(guild.serverId);
        ChannelPermissionsDialog *dialog = openOverrides(member, general);
        QTRY_VERIFY(dialog->model().editable);

        // Manage Messages the member lacks: its row says so before anything is sent.
        dialog->selectRole(guild.d);
        auto *lacked = member.find(s(u"channelPermissions.row.manageMessages"));
        // The row is there at once but may be disabled only a little later, hence the repeated
        // check.
        QTRY_VERIFY(lacked && !lacked->isEnabled());
        QCOMPARE(lacked->toolTip(), s(u"You can only override permissions you have in this channel."));
        // The tap goes to the dialog itself and not through the disabled row, so this shows that
        // the dialog refuses the change as well.
        dialog->tap(Permission::ManageMessages);
        QVERIFY(dialog->pending().isEmpty());

        // Send Messages they hold, for two roles; the second write is refused
        // for a reason the screen could not know (a change racing the save).
        dialog->selectRole(guild.r1);
        dialog->tap(Permission::SendMessages);
        dialog->selectRole(guild.d);
        dialog->tap(Permission::SendMessages);
        // A copy, taken before the save, to compare with what is still pending afterwards.
        const PendingOverrides both = dialog->pending();
        QCOMPARE(both.size(), 2);
        // Only the POST whose body names the default role gets the made-up 403. For any other
        // request nullopt lets it go on to the backend, so the write for r1 is really stored.
        member.transport->answer = [&](const supabase::HttpRequest &request) -> std::optional<supabase::HttpResponse> {
            if (request.method == "POST" && request.url.path().endsWith(QStringLiteral("channel_permission_overrides"))
                && request.body.contains(guild.d.toUtf8()))
                return supabase::HttpResponse { 403, {},
                    QByteArrayLiteral("{\"code\":\"42501\",\"message\":\"permission denied (row-level security)\"}") };
            return std::nullopt;
        };
        member.click(s(u"channelPermissions.save"));
        QTRY_VERIFY(!dialog->isSaving());
        QVERIFY(member.settle());
        shoot(member.page, s(u"overrides_dialog_refused"));
        QVERIFY(dialog->statusIsError());
        QCOMPARE(dialog->statusMessage(), s(u"You don't have permission to do that."));
        // Both entries stay, also the one for r1 that had gone through. The save is not one
        // transaction: after a refusal a role can be stored and pending at the same time.
        QCOMPARE(dialog->pending(), both);
        // Only r1 has a row. The write for the default role never reached the database.
        QCOMPARE(storedOverrides(owner, general.id),
            QStringList { QStringLiteral("%1 %2 0").arg(guild.r1).arg(bit(Permission::SendMessages)) });
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestAdminBackend::overridesLoadAgainOnEveryOpening()
{
    try {
        ChannelAdmins admins(s(u"ode"), s(u"mik"));
        auto &[owner, member, guild, general] = admins;
        writeOverride(owner, general.id, guild.r1, bit(Permission::PinMessages), 0);
        member.select(guild.serverId);

        // The first load fails: nothing can be changed, so nothing stored is overwritten.
        member.transport->answer = [](const supabase::HttpRequest &request) -> std::optional<supabase::HttpResponse> {
            // Only reading the overrides fails. The other requests of the dialog still get real
            // answers, so it opens and shows its rows.
            if (request.method == "GET" && request.url.path().endsWith(QStringLiteral("channel_permission_overrides")))
                return supabase::HttpResponse { 503, {}, QByteArrayLiteral("{\"message\":\"unavailable\"}") };
            return std::nullopt;
        };
        ChannelPermissionsDialog *dialog = openOverrides(member, general);
        dialog->selectRole(guild.r1);
        QTRY_COMPARE(dialog->model().body, OverrideBody::Rows);
        QTRY_VERIFY(!dialog->model().loadError.isEmpty());
        QVERIFY(member.find(s(u"channelPermissions.loadError"))->isVisible());
        QVERIFY(!member.find(s(u"channelPermissions.row.pinMessages"))->isEnabled());
        shoot(member.page, s(u"overrides_dialog_load_failed"));
        // Index 6 is the Pin Messages row. It reads inherit although allow is stored, because the
        // stored value never arrived.
        QCOMPARE(dialog->model().rows.at(6).state, OverrideState::Inherit);
        // The member holds Send Messages, so it is the failed load alone that blocks this tap.
        dialog->tap(Permission::SendMessages);
        QVERIFY(dialog->pending().isEmpty());
        closeTop(member);

        // Reopened, it loads again and shows what is stored.
        member.transport->answer = nullptr;
        dialog = openOverrides(member, general);
        dialog->selectRole(guild.r1);
        QTRY_VERIFY(dialog->model().editable);
        QVERIFY(dialog->model().loadError.isEmpty());
        // The same row now shows the allow that the owner stored before the first opening.
        QCOMPARE(dialog->model().rows.at(6).state, OverrideState::Allow);
        closeTop(member);

        // Another admin changes the row meanwhile: the next opening shows their change.
        writeOverride(owner, general.id, guild.r1, 0, bit(Permission::PinMessages));
        // A window 768 wide gets the whole page.
        member.page.resize(768, 700);
        // A fresh dialog is opened again. Had it shown values kept from the last opening, the row
        // would still say allow and not the owner's deny.
        dialog = openOverrides(member, general);
        QCOMPARE(dialog->geometry(), QRect(0, 0, 768, 700));
        dialog->selectRole(guild.r1);
        QTRY_COMPARE(dialog->model().rows.at(6).state, OverrideState::Deny);
        QVERIFY(dialog->model().editable);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestAdminBackend::bansAreListedWithReasonAndLifted()
{
    try {
        SettingsUser owner(s(u"obi"));
        SettingsUser member(s(u"mon"));
        // The stranger never joins the server: a ban goes by user id and needs no membership.
        SettingsUser stranger(s(u"sal"));
        const RankedServer guild(owner, member);
        owner.select(guild.serverId);
        owner.openSettings();
        owner.click(s(u"serverSettings.nav.bans"));
        // The empty list is waited for first, so the two bans below are made after the section has
        // loaded once.
        QTRY_VERIFY(owner.find(s(u"bans.empty")) && owner.find(s(u"bans.empty"))->isVisible());

        auto &bans = owner.session->roles().serverBansProvider;
        // The arguments are who bans, the reason and who is banned, in that order.
        runTask(bans.get().ban(owner.id(), s(u"spam"), member.id()));
        runTask(bans.get().ban(owner.id(), std::nullopt, stranger.id()));
        // Choosing "Bans" again loads the list again.
        owner.click(s(u"serverSettings.nav.members"));
        owner.click(s(u"serverSettings.nav.bans"));
        QTRY_VERIFY(owner.find<BansSection>(s(u"serverSettings.section.bans"))
            && owner.find<BansSection>(s(u"serverSettings.section.bans"))->model().rows.size() == 2);
        // Looked up after coming back to the section, so the pointer belongs to what is on the
        // page now.
        auto *section = owner.find<BansSection>(s(u"serverSettings.section.bans"));
        QWidget *banned = section->findChild<QWidget *>(s(u"bans.row.") + member.id());
        QVERIFY(banned);
        QCOMPARE(banned->findChild<QLabel *>(s(u"bans.reason"))->text(), s(u"spam"));
        shoot(owner.page, s(u"bans_section"));
        // A ban without a reason has no reason label at all, not an empty one.
        QVERIFY(
            !section->findChild<QWidget *>(s(u"bans.row.") + stranger.id())->findChild<QLabel *>(s(u"bans.reason")));

        // The unban button is searched for inside the member's row, because its name does not say
        // whose it is and a search of the whole page could find the stranger's.
        QTest::mouseClick(banned->findChild<QWidget *>(s(u"bans.unban")), Qt::LeftButton);
        ui::kit::Modal *confirm = owner.waitForModal(s(u"unban"));
        QVERIFY(confirm);
        QCOMPARE(owner.find<ui::kit::DialogButton>(s(u"unban.confirm"))->style(), ui::kit::DialogButton::Style::Filled);
        // Clears the record after the list has loaded, so the two counts below cover the unban
        // alone.
        owner.sent.clear();
        owner.click(s(u"unban.confirm"));
        // The section drops the member's row from its own model, and the stranger's stays.
        QTRY_COMPARE(section->model().rows.size(), 1);
        QCOMPARE(section->model().rows.first().userId, stranger.id());
        // Only the delete went out: the list was not read again.
        QCOMPARE(owner.writesTo(s(u"server_bans"), "GET").size(), 0);
        QCOMPARE(owner.writesTo(s(u"server_bans"), "DELETE").size(), 1);
        QCOMPARE(rowsWhere(owner.session->client(), s(u"server_bans"), s(u"user_id"), member.id()).size(), 0);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestAdminBackend::transferHandsTheServerToTheChosenMember()
{
    try {
        SettingsUser owner(s(u"ovo"));
        SettingsUser member(s(u"mya"));
        const RankedServer guild(owner, member);
        owner.select(guild.serverId);
        // The transfer runs on by itself while the test works the dialog. Waiting for it here
        // would block, since it needs the clicks made below.
        core::detach(owner.context->errorZone(),
            transferOwnership(serverSettingsDepsOf(*owner.session, *owner.theme, owner.context->errorZone(),
                                  owner.layer, owner.pictures, owner.avatars.get()),
                &owner.page));
        QVERIFY(owner.waitForModal(s(u"transferOwnership.modal")));
        auto *dialog = owner.find<TransferOwnershipDialog>(s(u"transferOwnership"));
        QTRY_VERIFY(dialog->searchField()->isVisible());
        // The owner is not a candidate.
        QTest::keyClicks(dialog->searchField(), owner.username.left(3));
        QVERIFY(!owner.find(s(u"transferOwnership.suggestion.") + owner.id()));
        // Without clearing, the member's name would be added to the owner's three letters and
        // match nobody.
        dialog->searchField()->clear();
        QTest::keyClicks(dialog->searchField(), member.username);
        QWidget *suggestion = owner.find(s(u"transferOwnership.suggestion.") + member.id());
        QVERIFY(suggestion);
        shoot(owner.page, s(u"transfer_dialog_suggestions"));
        QTest::mouseClick(suggestion, Qt::LeftButton);
        // Choosing a member is not enough; the confirmation word has to be typed too.
        QVERIFY(!dialog->transferButton()->isEnabled());
        // The spaces around the word are deliberate: they are ignored when it is compared.
        QTest::keyClicks(dialog->confirmField(), s(u" TRANSFER "));
        QVERIFY(dialog->transferButton()->isEnabled());
        shoot(owner.page, s(u"transfer_dialog_ready"));
        owner.click(s(u"transferOwnership.transfer"));

        auto &servers = owner.session->servers();
        // The owner's client has to learn of the change without a reload by the test. The row
        // itself is checked after that, so both the screen's state and the database are covered.
        QTRY_VERIFY(
            servers.selectedServerProvider.read() && servers.selectedServerProvider.read()->ownerId == member.id());
        const QJsonArray row = rowsWhere(owner.session->client(), s(u"servers"), s(u"id"), guild.serverId);
        QCOMPARE(row.first()[s(u"owner_id")].toString(), member.id());
        // The former owner now ranks as a member without roles.
        QTRY_COMPARE(owner.session->permissions().highestRolePositionProvider(owner.id()).read(), 1);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Each write goes straight to the REST interface, as any program holding
// the member's token could send it.
void TestAdminBackend::adminWritesWithoutTheRightAreRefused()
{
    try {
        SettingsUser owner(s(u"oak"));
        SettingsUser member(s(u"mir"));
        SettingsUser stranger(s(u"sia"));
        const RankedServer guild(owner, member);
        const models::Channel general = generalOf(owner, guild.serverId);
        // The ban is placed by the owner, so there is a real row for the member to try to delete.
        runTask(owner.session->roles().roleServiceProvider.get().banMember(
            guild.serverId, stranger.id(), owner.id(), s(u"spam")));
        auto &api = member.session->client();
        auto &roles = member.session->roles().roleServiceProvider.get();
        // Asking for the id back makes the update return the rows it changed. An update that the
        // row rules filter out raises no error and returns an empty list.
        auto setOwner = [](supabase::SupabaseClient &client, const QString &serverId, const QString &userId) {
            auto query = client.from(s(u"servers"));
            query.update(QJsonObject { { s(u"owner_id"), userId } }).eq(s(u"id"), serverId).select(s(u"id"));
            return runTask(query.execute());
        };

        // Manage Roles alone overrides a lower role's held bits.
        writeOverride(member, general.id, guild.r1, 1, 0);
        // Without Ban Members, and not the owner.
        try {
            // A delete that is not allowed may raise an error or just match no row. Both are
            // accepted here, and the check after it decides.
            auto query = api.from(s(u"server_bans"));
            query.remove().eq(s(u"server_id"), guild.serverId).eq(s(u"user_id"), stranger.id());
            runTask(query.execute());
        } catch (const core::PostgrestError &) {
        }
        // Counted through the owner's client, because the member may not be able to see bans at
        // all, and zero rows would then prove nothing.
        QCOMPARE(rowsWhere(owner.session->client(), s(u"server_bans"), s(u"user_id"), stranger.id()).size(), 1);
        // Passes if the update is refused with 42501 or if it changes no row. When the first try
        // raises no such error, the update is sent again to look at the rows it returns.
        QVERIFY(refused([&] { setOwner(api, guild.serverId, member.id()); })
            || setOwner(api, guild.serverId, member.id()).isEmpty());
        // Nor may the owner hand the server to someone outside it.
        QVERIFY(refused([&] { setOwner(owner.session->client(), guild.serverId, stranger.id()); }));
        QCOMPARE(rowsWhere(owner.session->client(), s(u"servers"), s(u"id"), guild.serverId)
                     .first()[s(u"owner_id")]
                     .toString(),
            owner.id());

        // With Manage Channels: only roles below one's own, and only bits one holds.
        grantManageChannels(owner, guild);
        const qint64 move = bit(Permission::MoveMembers);
        // Replaces the pair the member wrote for r1 above with Move Members, a bit the member
        // lacks. The cases on r1 below depend on it.
        writeOverride(owner, general.id, guild.r1, move, 0);
        struct Case {
            const char *name;
            QString roleId;
            qint64 allow;
            qint64 deny;
        };
        // The member's top role is r2, so r2, r3 and x are out of reach whatever the bits. The
        // default role and r1 are within reach, and there the bits decide. Writing 0 and 0 to r1
        // would drop the stored Move Members, and taking away a bit one lacks counts as changing
        // it.
        const QList<Case> refusals {
            { "the role at one's own rank", guild.r2, 1, 0 },
            { "a role above", guild.r3, 1, 0 },
            { "the unlisted role on top", guild.x, 1, 0 },
            { "a bit one lacks", guild.d, bit(Permission::ManageMessages), 0 },
            { "denying a bit one lacks", guild.d, 0, bit(Permission::BanMembers) },
            { "clearing a bit one lacks", guild.r1, 0, 0 },
        };
        // The name of the case is the failure message, since the line alone would not tell which
        // one went through.
        for (const Case &c : refusals)
            QVERIFY2(refused([&] { writeOverride(member, general.id, c.roleId, c.allow, c.deny); }), c.name);
        // Deleting the row would remove Move Members just as writing zeros would, so it must not
        // be a way around that rule.
        QVERIFY2(refused([&] { runTask(roles.removeChannelOverride(general.id, guild.r1)); }),
            "deleting a row with a bit one lacks");
        // Keeping the stored bit while changing one held goes through.
        writeOverride(member, general.id, guild.r1, move | bit(Permission::ViewChannel), 0);
        writeOverride(member, general.id, guild.d, bit(Permission::SendMessages), 0);
        // Also shows that the refused writes left nothing behind: there are just these two rows,
        // with no trace of r2, r3 or x.
        QStringList expected { QStringLiteral("%1 %2 0").arg(guild.r1).arg(move | bit(Permission::ViewChannel)),
            QStringLiteral("%1 %2 0").arg(guild.d).arg(bit(Permission::SendMessages)) };
        expected.sort();
        QCOMPARE(storedOverrides(owner, general.id), expected);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}
