/*
 * Runs the server settings screens against backend sessions: which sections a viewer is offered,
 * how a ranked member creates, moves, edits and deletes roles, and how the owner renames a server
 * and changes its icon. The tests click widgets by object name and then compare three things that
 * must agree: the screen, the requests that were sent and the stored rows. Loading and saving
 * finish in later turns, so most results are polled for before the next step. Within a test the
 * steps build on each other, and later lists and counts include what earlier steps stored.
 */
#include "tst_settings_backend.h"

#include "module/backend_session.h"
#include "providers/auth_providers.h"
#include "providers/permission_providers.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "settings_user.h"
#include "supabase/storage_client.h"
#include "supabase/supabase_client.h"
#include "supabase/transport.h"
#include "support/coro_test.h"
#include "support/png.h"
#include "support/text.h"
#include "ui/dashboard/rail_wiring.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/reorderable_column.h"
#include "ui/kit/settings_rows.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/panels/server_icon.h"
#include "ui/panels/server_rail.h"
#include "ui/server_settings/role_editor.h"
#include "ui/server_settings/roles_section.h"
#include "ui/server_settings/server_settings_screen.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::ui::server_settings;

namespace {

// Gives the visible section buttons in a fixed order and marks the selected one, as in
// "overview*". Hidden and missing buttons are both left out, so a closed screen gives an empty
// list.
QStringList navOf(SettingsUser &user)
{
    QStringList shown;
    for (const QString &key : { s(u"overview"), s(u"roles"), s(u"members"), s(u"bans"), s(u"extensions") }) {
        auto *button = user.find<SettingsNavButton>(s(u"serverSettings.nav.") + key);
        if (button && button->isVisible())
            shown.append(key + (button->isSelected() ? s(u"*") : QString()));
    }
    return shown;
}

// Gives name and kind of each tile from top to bottom. An empty list can mean that the section is
// not there yet, so wait for content before relying on it.
QStringList tilesOf(SettingsUser &user)
{
    QStringList shown;
    auto *section = user.find<RolesSection>(s(u"serverSettings.section.roles"));
    if (!section)
        return shown;
    // Indexed by the numeric value of the tile's kind, so the words have to stay in the order of
    // that enum: 0 read-only, 1 manageable, 2 default.
    const QStringList kinds { s(u"read-only"), s(u"manageable"), s(u"default") };
    for (RoleTile *tile : section->tiles())
        shown.append(tile->role().name + s(u" ") + kinds.at(int(tile->kind())));
    return shown;
}

// An empty object stands for "no such role", which is how the deletion is recognised below.
QJsonObject roleRow(SettingsUser &user, const QString &id)
{
    const QJsonArray rows = rowsWhere(user.session->client(), s(u"server_roles"), s(u"id"), id);
    return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
}

// Collects the bit numbers of the switches that are on, in the order of Permission::values(). A
// permission without a row is skipped and looks the same as one that is off.
QList<int> switchedOn(QWidget *editor)
{
    QList<int> on;
    for (const models::Permission &permission : models::Permission::values()) {
        auto *row = editor->findChild<ui::kit::SwitchRow *>(s(u"roleEditor.permission.") + permission.name());
        if (row && row->isOn())
            on.append(permission.bit());
    }
    return on;
}

// Fills in a one-field dialog and submits it, blanks included. A failed QVERIFY returns from this
// helper only: the test is marked as failed, but its caller goes on.
void answer(SettingsUser &user, const QString &dialog, const QString &text)
{
    ui::kit::Modal *modal = user.waitForModal(dialog);
    QVERIFY(modal);
    auto *field = modal->findChild<QLineEdit *>(dialog + s(u".field"));
    // setText replaces what the field held, so a prefilled name does not have to be cleared first.
    field->setText(text);
    QTest::mouseClick(modal->findChild<QWidget *>(dialog + s(u".submit")), Qt::LeftButton);
}

// One even colour across the picture, so a single pixel of the drawn icon is enough to recognise
// it.
QByteArray png(QColor colour)
{
    return encodedPng({ 16, 16 }, colour);
}

} // namespace

// Opens the settings as a ranked member and as the owner, compares sections, role tiles and the
// window's size, then takes a permission away while its section is open.
void TestSettingsBackend::shellOffersSectionsByPermissionAtItsSize()
{
    try {
        SettingsUser owner(s(u"oda"));
        SettingsUser member(s(u"max"));
        const RankedServer guild(owner, member);

        // Manage Roles through r2, nothing else: no "Overview", an empty pane.
        member.select(guild.serverId);
        ui::kit::Modal *modal = member.openSettings();
        QVERIFY(modal);
        // No entry carries a star: without "Overview" nothing is chosen at first, which goes with
        // the empty pane checked next.
        QTRY_COMPARE(navOf(member), (QStringList { s(u"roles"), s(u"members") }));
        QVERIFY(member.find(s(u"serverSettings.empty")));
        // Measured at opening: 90% of 1000 × 800, centred, and kept when the window grows.
        QCOMPARE(modal->content()->geometry(), QRect(50, 40, 900, 720));
        member.page.resize(1200, 900);
        QTRY_COMPARE(modal->content()->geometry(), QRect(150, 90, 900, 720));
        QCOMPARE(member.find<QLabel>(s(u"serverSettings.title"))->text(),
            s(u"Server Settings — ") + member.session->servers().selectedServerProvider.read()->name);

        // The mid-rank member's ranks: x, r3 and r2 read-only, the line, r1, then the default role.
        member.click(s(u"serverSettings.nav.roles"));
        // Tiles run from the highest role to the lowest. The member's own r2 is read-only too;
        // only roles below it can be managed.
        QTRY_COMPARE(tilesOf(member),
            (QStringList { s(u"x read-only"), s(u"r3 read-only"), s(u"r2 read-only"), s(u"r1 manageable"),
                s(u"@everyone default") }));
        QVERIFY(member.find(s(u"roles.line"))->isVisible());
        modal->close();
        QTRY_VERIFY(member.layer->modals().isEmpty());

        // The owner: every section, "Overview" lit with its rows; all roles manageable.
        owner.select(guild.serverId);
        // Set before opening, because the size is measured at that moment. At this width the
        // window fills the page, where 90% would have been about 691 × 630.
        owner.page.resize(768, 700);
        modal = owner.openSettings();
        QCOMPARE(modal->content()->geometry(), QRect(0, 0, 768, 700));
        QTRY_COMPARE(
            navOf(owner), (QStringList { s(u"overview*"), s(u"roles"), s(u"members"), s(u"bans"), s(u"extensions") }));
        QVERIFY(owner.find(s(u"overview.name"))->isVisible());
        owner.click(s(u"serverSettings.nav.roles"));
        QTRY_COMPARE(tilesOf(owner),
            (QStringList { s(u"x manageable"), s(u"r3 manageable"), s(u"r2 manageable"), s(u"r1 manageable"),
                s(u"@everyone default") }));
        // The line parts read-only roles from manageable ones, so it has no place when all of them
        // can be managed.
        QVERIFY(!owner.find(s(u"roles.line"))->isVisible());

        // Manage Roles taken from r2 while the member looks at "Roles":
        // the item goes and the pane empties.
        member.page.resize(1000, 800);
        member.openSettings();
        QTRY_VERIFY(
            member.find(s(u"serverSettings.nav.roles")) && member.find(s(u"serverSettings.nav.roles"))->isVisible());
        member.click(s(u"serverSettings.nav.roles"));
        QTRY_VERIFY(member.find(s(u"serverSettings.section.roles")));
        // The whole mask is replaced by that of a new role, with name and colour left as they are.
        // The owner's session makes the change, so the member's open screen has no part in it.
        runTask(owner.session->roles().roleServiceProvider.get().updateRole(
            guild.r2, std::nullopt, services::ColorUpdate::keep(), models::Permissions::newRole));
        // The member's holders hear of it when the server is chosen again;
        // without a server the screen is an empty area.
        auto &selected = member.session->servers().selectedServerIdProvider;
        // Choosing the same server again would not be a change, so the selection is emptied first
        // and then set back.
        selected.set(std::nullopt);
        QTRY_VERIFY(!member.find(s(u"serverSettings.title"))->isVisible());
        QVERIFY(navOf(member).isEmpty());
        selected.set(guild.serverId);
        // "members" stays on offer without Manage Roles but is not chosen in place of the lost
        // section, hence no star.
        QTRY_COMPARE(navOf(member), QStringList { s(u"members") });
        QVERIFY(member.find(s(u"serverSettings.empty")));
        QVERIFY(owner.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Follows one role, "Mods", through its life in the hands of a member ranked at r2: created,
// moved, edited, recoloured and deleted. The owner's session is used for reading what was stored.
void TestSettingsBackend::memberCreatesDragsEditsAndDeletesBelowTheirRank()
{
    try {
        SettingsUser owner(s(u"ona"));
        SettingsUser member(s(u"mel"));
        const RankedServer guild(owner, member);
        member.select(guild.serverId);
        member.openSettings();
        QTRY_VERIFY(
            member.find(s(u"serverSettings.nav.roles")) && member.find(s(u"serverSettings.nav.roles"))->isVisible());
        member.click(s(u"serverSettings.nav.roles"));
        // The tiles have to be there before a role is created, or the dialog would open on a list
        // that is still loading.
        QTRY_VERIFY(!tilesOf(member).isEmpty());

        // "Mods": the new-role mask, no colour, just above the default role; its editor opens.
        member.click(s(u"roles.create"));
        answer(member, s(u"createRole"), s(u"  Mods "));
        ui::kit::Modal *editorModal = member.waitForModal(s(u"roleEditor.modal"));
        QVERIFY(editorModal);
        // Fixed size, unlike the settings window behind it, which depends on the page.
        QCOMPARE(editorModal->content()->size(), QSize(700, 680));
        auto *editor = qobject_cast<RoleEditorScreen *>(editorModal->content());
        QCOMPARE(member.find<QLabel>(s(u"roleEditor.title"))->text(), s(u"Edit Role — Mods"));
        // The bits of the new-role mask: 2^0 + 2^7 + 2^9 + 2^10 + 2^11 + 2^12 + 2^13 + 2^17 + 2^18
        // + 2^19 = 933505.
        QCOMPARE(switchedOn(editor), (QList<int> { 0, 7, 9, 10, 11, 12, 13, 17, 18, 19 }));
        // The editor can be on screen before it is known that this member may change the role, so
        // this is polled.
        QTRY_VERIFY(editor->mayEdit());
        const QStringList order = guild.order(owner);
        // Guards the indexed reads below. The five are the default role, Mods and r1 to r3; the
        // unlisted one is not among them.
        QCOMPARE(order.size(), 5);
        const QString mods = order.at(1);
        // Leaves out place 1, where the new role went in, to show that the others kept their
        // order.
        QCOMPARE((QStringList { order.at(0), order.at(2), order.at(3), order.at(4) }),
            (QStringList { guild.d, guild.r1, guild.r2, guild.r3 }));
        const QJsonObject created = roleRow(owner, mods);
        QCOMPARE(created[s(u"name")].toString(), s(u"Mods"));
        QCOMPARE(created[s(u"permissions")].toInteger(), models::Permissions::newRole);
        QVERIFY(created[s(u"color")].isNull());
        member.click(s(u"roleEditor.close"));
        QTRY_VERIFY(!member.find(s(u"roleEditor.screen")));

        // Dragging r1 below Mods; the roles above and the unlisted x stay on top.
        QTRY_COMPARE(tilesOf(member),
            (QStringList { s(u"x read-only"), s(u"r3 read-only"), s(u"r2 read-only"), s(u"r1 manageable"),
                s(u"Mods manageable"), s(u"@everyone default") }));
        auto *section = member.find<RolesSection>(s(u"serverSettings.section.roles"));
        // Sends the signal a finished drag would send. The column holds r1 and Mods, and 2 is a
        // gap counted before r1 is taken out, so it means "after Mods".
        emit section->manageableColumn()->reordered(0, 2);
        // Stored lowest first, so r1 under Mods on screen is r1 before Mods here. The whole order
        // was written, which is why the role that used to be unlisted now stands at its end.
        QTRY_COMPARE(guild.order(owner), (QStringList { guild.d, guild.r1, mods, guild.r2, guild.r3, guild.x }));
        // Skips the three read-only tiles on top and compares the two that changed places.
        QTRY_COMPARE(tilesOf(member).mid(3, 2), (QStringList { s(u"Mods manageable"), s(u"r1 manageable") }));

        // Kick Members on: one PATCH holding only the new mask.
        member.sent.clear();
        member.click(s(u"roles.tile.") + mods);
        editorModal = member.waitForModal(s(u"roleEditor.modal"));
        // This is a new editor; the pointer from the first one must not be used again after that
        // dialog closed.
        QVERIFY(editorModal);
        editor = qobject_cast<RoleEditorScreen *>(editorModal->content());
        QTRY_VERIFY(editor->mayEdit());
        QTest::mouseClick(
            editor->findChild<ui::kit::SwitchRow *>(s(u"roleEditor.permission.kickMembers"))->toggle(), Qt::LeftButton);
        member.click(s(u"roleEditor.save"));
        QTRY_VERIFY(!member.find(s(u"roleEditor.screen")));
        QCOMPARE(member.writesTo(s(u"server_roles"), "PATCH").size(), 1);
        // The added bit is 5: 933505 + 32 = 933537. Name and colour must be absent from the body,
        // as they were not touched.
        QCOMPARE(QJsonDocument::fromJson(member.writesTo(s(u"server_roles"), "PATCH").first()).object(),
            (QJsonObject { { s(u"permissions"), 933537 } }));
        QCOMPARE(roleRow(owner, mods)[s(u"permissions")].toInteger(), 933537);

        // Colours: the first circle is stored as the palette writes it; no colour stores null.
        for (const QString &circle : { s(u"roleEditor.color.0"), s(u"roleEditor.color.none") }) {
            member.click(s(u"roles.tile.") + mods);
            QVERIFY(member.waitForModal(s(u"roleEditor.modal")));
            QTRY_VERIFY(member.find<RoleEditorScreen>(s(u"roleEditor.screen"))->mayEdit());
            member.click(circle);
            member.click(s(u"roleEditor.save"));
            QTRY_VERIFY(!member.find(s(u"roleEditor.screen")));
            const QJsonValue stored = roleRow(owner, mods)[s(u"color")];
            if (circle.endsWith(s(u"none")))
                QVERIFY(stored.isNull());
            else
                QCOMPARE(stored.toString(), s(u"#5865F2"));
        }

        // A permission the member lacks cannot be given even to the default
        // role, and its switch says so rather than the server after a save.
        member.click(s(u"roles.tile.") + guild.d);
        editorModal = member.waitForModal(s(u"roleEditor.modal"));
        QVERIFY(editorModal);
        editor = qobject_cast<RoleEditorScreen *>(editorModal->content());
        QTRY_VERIFY(editor->mayEdit());
        auto *lacked = editorModal->findChild<ui::kit::SwitchRow *>(s(u"roleEditor.permission.manageServer"));
        QVERIFY(!lacked->isEnabled());
        QCOMPARE(lacked->subtitle(), s(u"You can only grant or take away permissions you have."));
        // The switch does not react, and with nothing changed there is no save button either, so
        // no request can be started from here.
        QTest::mouseClick(lacked->toggle(), Qt::LeftButton);
        QVERIFY(!lacked->isOn());
        QVERIFY(!member.find(s(u"roleEditor.save"))->isVisible());
        // A bit the member holds stays open to them.
        QVERIFY(editorModal->findChild<ui::kit::SwitchRow *>(s(u"roleEditor.permission.kickMembers"))->isEnabled());
        QCOMPARE(roleRow(owner, guild.d)[s(u"permissions")].toInteger(), models::Permissions::newRole);
        member.click(s(u"roleEditor.close"));
        QTRY_VERIFY(!member.find(s(u"roleEditor.screen")));

        // Deleting asks first; the others keep their order.
        member.click(s(u"roles.delete.") + mods);
        ui::kit::Modal *confirm = member.waitForModal(s(u"deleteRole"));
        QVERIFY(confirm);
        QCOMPARE(confirm->findChild<QLabel *>(s(u"deleteRole.text"))->text(),
            s(u"Are you sure you want to delete \"Mods\"? Members with this role will lose its permissions."));
        QTest::mouseClick(confirm->findChild<QWidget *>(s(u"deleteRole.confirm")), Qt::LeftButton);
        // Polls the database until the row is gone, which roleRow reports as an empty object.
        QTRY_VERIFY(roleRow(owner, mods).isEmpty());
        // Mods has left the order along with its row, while the entry that the drag added on top
        // remains.
        QCOMPARE(guild.order(owner), (QStringList { guild.d, guild.r1, guild.r2, guild.r3, guild.x }));
        QTRY_VERIFY(!tilesOf(member).contains(s(u"Mods manageable")));
        QVERIFY(member.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Follows name and icon of one server through the overview page, with the dashboard's server rail
// beside it. Both read the same session, so each change has to reach the rail without a reload.
void TestSettingsBackend::overviewRenamesAndReplacesTheIcon()
{
    try {
        SettingsUser owner(s(u"olu"));
        auto &servers = owner.session->servers();
        servers.serversProvider.get();
        // The name is made unique for each run, and the row's id is kept because the name changes
        // below.
        const QString serverId = runTask(servers.serversProvider.get().create(unique(s(u"Club")))).id;
        owner.select(serverId);
        const QString name = servers.selectedServerProvider.read()->name;
        ui::dashboard::ServerActionDeps deps { { owner.session->auth(), owner.session->presence(), servers,
                                                   owner.session->permissions(), owner.session->messages(),
                                                   owner.session->social(), owner.session->roles(), *owner.theme,
                                                   owner.context->errorZone() },
            owner.session->voice(), owner.layer, owner.pictures, owner.context->clock(), {}, {} };
        // The page is its parent and owns it. The rail has to exist before the rename, as the test
        // is about it following the change.
        ui::panels::ServerRail *rail = ui::dashboard::makeServerRail(deps, &owner.page);
        rail->setGeometry(0, 0, ui::panels::ServerRail::kWidth, 800);
        rail->show();
        owner.openSettings();
        QTRY_VERIFY(owner.find(s(u"overview.name")));
        auto *nameRow = owner.find<ui::kit::TapRow>(s(u"overview.name"));
        auto *iconRow = owner.find<ui::kit::TapRow>(s(u"overview.icon"));
        QCOMPARE(nameRow->subtitle(), name);
        QCOMPARE(iconRow->subtitle(), s(u"No icon"));
        QVERIFY(!owner.find(s(u"overview.removeIcon"))->isVisible());

        // Blank and unchanged names write nothing; the new one is stored trimmed and the rail follows.
        owner.sent.clear();
        // Both texts leave the name as it is, one because only blanks remain, the other because it
        // equals the current name.
        for (const QString &text : { s(u"   "), name }) {
            owner.click(s(u"overview.name"));
            answer(owner, s(u"renameServer"), text);
        }
        // The settings window itself is the one modal left, so both dialogs have closed.
        QTRY_VERIFY(owner.layer->modals().size() == 1);
        owner.click(s(u"overview.name"));
        ui::kit::Modal *rename = owner.waitForModal(s(u"renameServer"));
        // The dialog starts with the current name, which also shows that the two rounds before
        // changed nothing.
        QCOMPARE(rename->findChild<QLineEdit *>(s(u"renameServer.field"))->text(), name);
        answer(owner, s(u"renameServer"), s(u"  New Name  "));
        QTRY_COMPARE(nameRow->subtitle(), s(u"New Name"));
        // One write for three submitted dialogs: the blank and the unchanged one sent none.
        QCOMPARE(owner.writesTo(s(u"servers"), "PATCH").size(), 1);
        QCOMPARE(rowsWhere(owner.session->client(), s(u"servers"), s(u"id"), serverId).first()[s(u"name")].toString(),
            s(u"New Name"));
        QTRY_COMPARE(rail->serverIcon(serverId)->toolTip(), s(u"New Name"));
        QCOMPARE(owner.find<QLabel>(s(u"serverSettings.title"))->text(), s(u"Server Settings — New Name"));

        // A PNG becomes "icon.jpg"; the rail shows it.
        QTemporaryDir files;
        // The file is closed when the local object goes out of scope on return, so its bytes are
        // on disk before the picker's result is read.
        auto write = [&](const QString &file, const QByteArray &bytes) {
            QFile out(files.filePath(file));
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
            return out.fileName();
        };
        // Sets what the file chooser will answer, so it has to come before the click that opens
        // it.
        owner.fakes.files.nextOpen = { write(s(u"red.png"), png(Qt::red)) };
        owner.click(s(u"overview.icon"));
        // The stored value starts with the bucket's name. Calls on the bucket itself, as further
        // down, take only the part after it.
        const QString iconPath = s(u"server-icons/") + serverId + s(u"/icon.jpg");
        QTRY_COMPARE(iconRow->subtitle(), s(u"Custom icon set"));
        QCOMPARE(servers.selectedServerProvider.read()->iconUrl, std::optional(iconPath));
        QVERIFY(owner.find(s(u"overview.removeIcon"))->isVisible());
        ui::panels::ServerIcon *tile = rail->serverIcon(serverId);
        // Draws the icon afresh on each call and reads the pixel in its centre, so the check
        // covers what is painted and not just the stored path. The tile is held by pointer and
        // must stay the same widget through all icon changes.
        auto middle = [tile] {
            const QImage shot = tile->grab().toImage();
            return shot.pixelColor(shot.width() / 2, shot.height() / 2);
        };
        QTRY_COMPARE(middle(), QColor(Qt::red));

        // Uploaded again under the same path: the rail shows the new picture at once.
        owner.fakes.files.nextOpen = { write(s(u"blue.png"), png(Qt::blue)) };
        owner.click(s(u"overview.icon"));
        // The path has not changed, so a picture kept by path alone would still be red here.
        QTRY_COMPARE(middle(), QColor(Qt::blue));
        QCOMPARE(servers.selectedServerProvider.read()->iconUrl, std::optional(iconPath));

        // A file that cannot be read, or one the bucket refuses: one message
        // each, the icon as it was.
        owner.fakes.files.nextOpen = { files.filePath(s(u"gone.png")) };
        owner.click(s(u"overview.icon"));
        QTRY_COMPARE(owner.snacks->currentText(), s(u"The image could not be read."));
        // The name ends in .png but the bytes are text. The file can be read, so this one fails at
        // the upload and shows the other message.
        owner.fakes.files.nextOpen = { write(s(u"notes.png"), "plain words, no picture") };
        owner.click(s(u"overview.icon"));
        QTRY_COMPARE(owner.snacks->currentText(), s(u"File upload failed. Please try again."));
        QCOMPARE(iconRow->subtitle(), s(u"Custom icon set"));
        QCOMPARE(servers.selectedServerProvider.read()->iconUrl, std::optional(iconPath));
        // Neither failure may touch the old icon: text, stored path and painted picture are all
        // checked.
        QTRY_COMPARE(middle(), QColor(Qt::blue));
        // Cancelling the chooser does nothing.
        owner.fakes.files.nextOpen.clear();
        owner.click(s(u"overview.icon"));

        // Removed without asking: "No icon", the row gone, the object deleted.
        owner.click(s(u"overview.removeIcon"));
        QTRY_COMPARE(iconRow->subtitle(), s(u"No icon"));
        QVERIFY(!owner.find(s(u"overview.removeIcon"))->isVisible());
        QVERIFY(rowsWhere(owner.session->client(), s(u"servers"), s(u"id"), serverId).first()[s(u"icon_url")].isNull());
        // A bare transport without the owner's session asks for the public address. A failed reply
        // shows that the object itself was deleted, not just the reference in the server's row.
        supabase::NetworkTransport plain;
        supabase::HttpRequest fetch;
        fetch.method = "GET";
        fetch.url
            = QUrl(owner.session->client().storage().from(s(u"server-icons")).publicUrl(serverId + s(u"/icon.jpg")));
        QVERIFY(!runTask(plain.send(fetch)).ok());
        QVERIFY(owner.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}
