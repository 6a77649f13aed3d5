/*
 * Drives the server rail, its context menu and the delete and invite dialogs with real mouse and
 * key events, against a scripted transport that records each request. The screen cases build a
 * ScreenFixture and hand it to OpenRail, which signs in, registers the answers and opens the
 * dashboard; they then read provider state, widgets or recorded requests. Where an effect must
 * come before its write is answered, the case calls hold() before the action and release() after
 * the checks. The rules behind the menu, codes, expiry texts and suggestions are called directly,
 * mostly from data tables. The invite dialog runs on its own page in InviteFixture, with
 * coroutines standing in for the backend.
 */
#include "tst_server_rail.h"

#include "../voice/voice_rig.h"
#include "core/error_zone.h"
#include "core/errors.h"
#include "media/fake/fake_media_engine.h"
#include "media/fake/fake_media_hub.h"
#include "screen_fixture.h"
#include "state/verbs.h"
#include "support/drag.h"
#include "support/window_input.h"
#include "ui/dashboard/dashboard_wiring.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/network_image_cache.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/reorderable_column.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/text_field.h"
#include "ui/panels/delete_server_dialog.h"
#include "ui/panels/invite_dialog.h"
#include "ui/panels/invite_rules.h"
#include "ui/panels/server_dialogs.h"
#include "ui/panels/server_icon.h"
#include "ui/panels/server_menu.h"
#include "ui/panels/server_rail.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

#include <memory>

using namespace quenli;
using namespace quenli::testing;
using ui::panels::ServerMenuAction;
using ui::panels::ServerMenuEntry;

namespace {

// The owner defaults to somebody else, so the signed-in user "me" gets the owner's menu entries
// just on rows that pass "me". The three order arrays are empty and the icon is null, which leaves
// the tile to show a letter.
QJsonObject serverRow(const QString &id, const QString &name, const QString &owner = s(u"other"))
{
    return QJsonObject { { s(u"id"), id }, { s(u"name"), name }, { s(u"icon_url"), QJsonValue::Null },
        { s(u"owner_id"), owner }, { s(u"created_at"), s(u"2026-01-01T00:00:00Z") },
        { s(u"channel_order"), QJsonArray() }, { s(u"category_order"), QJsonArray() },
        { s(u"role_order"), QJsonArray() } };
}

/// The user's servers, in the stored order, answered to the first loads.
void storeServers(ScreenFixture &f, const QStringList &order, const QJsonArray &rows)
{
    // Both answers are registered with always(), so a reload gets the same data. The servers
    // address stops at "id=in." and names no ids: the rows come back in the order given here, and
    // putting them into the stored order is left to the code under test.
    f.transport->always("GET", s(u"/rest/v1/users?select=server_order&id=eq.me"), 200,
        body(QJsonObject { { s(u"server_order"), QJsonArray::fromStringList(order) } }));
    f.transport->always("GET", s(u"/rest/v1/servers?select=*&id=in."), 200, body(rows));
}

// Reads the order from the widgets, not from the provider. Each row carries its id in the object
// name, so cutting the 11 characters of "serverIcon:" from "serverIcon:s2" leaves "s2".
QStringList railOrder(ui::panels::ServerRail *rail)
{
    QStringList ids;
    for (const auto &row : rail->column()->rows())
        ids.append(row->objectName().mid(int(qstrlen("serverIcon:"))));
    return ids;
}

// The provider's counterpart to railOrder(): the drag case needs both, because the published list
// changes before the rail is checked.
QStringList serverIds(const QList<models::Server> &servers)
{
    QStringList ids;
    for (const models::Server &server : servers)
        ids.append(server.id);
    return ids;
}

// Opens the dashboard with three servers. The stored order s2, s1, s3 differs from the row order
// s1, s2, s3, so a rail that ignored the stored order would be noticed. "me" owns s2 and is a
// plain member of s1 and s3.
struct OpenRail {
    explicit OpenRail(ScreenFixture &f)
    {
        // The sign-in and the answers must be in place before open(), since opening the screen
        // starts the loads.
        f.signIn();
        storeServers(f, { s(u"s2"), s(u"s1"), s(u"s3") },
            { serverRow(s(u"s1"), s(u"One")), serverRow(s(u"s2"), s(u"Two"), s(u"me")),
                serverRow(s(u"s3"), s(u"Three")) });
        f.open();
        // The lookup sits inside the condition so that it is repeated on each try: the rail may
        // not exist yet, and its rows arrive after the asynchronous loads.
        QTRY_VERIFY((rail = f.find<ui::panels::ServerRail>(s(u"serverRail"))) && rail->column()->rows().size() == 3);
    }
    ui::panels::ServerRail *rail = nullptr;
};

// Goes through fromJson(), so the test users are parsed as a backend row would be.
models::User user(const QString &id, const QString &name)
{
    return models::User::fromJson(userRow(id, name));
}

// A set recipient makes an invite addressed to one user, as in the pending list below. The
// generated code in InviteFixture passes no recipient.
models::ServerInvite invite(const QString &id, std::optional<QString> recipient)
{
    models::ServerInvite out;
    out.id = id;
    out.code = s(u"Code") + id;
    out.recipientId = std::move(recipient);
    return out;
}

} // namespace

// Checks the row order and that home and the servers exclude each other as the selection, whether
// it changes by a click or from outside the rail.
void TestServerRail::followsTheStoredOrder()
{
    ScreenFixture f;
    OpenRail open(f);
    QCOMPARE(railOrder(open.rail), (QStringList { s(u"s2"), s(u"s1"), s(u"s3") }));
    // The dashboard opens on the first server.
    QTRY_VERIFY(open.rail->serverIcon(s(u"s2"))->isSelected());
    QVERIFY(!open.rail->homeButton()->isSelected());
    WindowInput input(open.rail);
    input.click(open.rail->homeButton());
    QTRY_VERIFY(open.rail->homeButton()->isSelected());
    QVERIFY(!open.rail->serverIcon(s(u"s2"))->isSelected());
    QCOMPARE(open.rail->serverIcon(s(u"s2"))->letter(), s(u"T"));
    QCOMPARE(open.rail->serverIcon(s(u"s2"))->toolTip(), s(u"Two"));
    // Set on the provider without a click: the rail has to follow the shared selection, not just
    // its own input.
    f.backend->servers().selectedServerIdProvider.set(s(u"s1"));
    QTRY_VERIFY(open.rail->serverIcon(s(u"s1"))->isSelected());
    QVERIFY(!open.rail->homeButton()->isSelected());
    QVERIFY(!open.rail->serverIcon(s(u"s2"))->isSelected());
}

// A requested size picks the address: 64 goes to the resizing endpoint with width and height, 0 to
// the stored object itself.
void TestServerRail::picturesAskForTheirSize()
{
    ScreenFixture f;
    const auto pictures = ui::dashboard::storagePictures(f.backend->client(), nullptr);
    QVERIFY(pictures->address(s(u"avatars"), s(u"u1/a.png"), 64)
                .endsWith(s(u"/storage/v1/render/image/public/avatars/u1/a.png?width=64&height=64&resize=cover")));
    // A server icon is asked for as stored, scaled on the tile.
    QVERIFY(pictures->address(s(u"server-icons"), s(u"s1/icon.jpg"), 0)
                .endsWith(s(u"/storage/v1/object/public/server-icons/s1/icon.jpg")));

    // Avatars: four times the radius, "cover"; a path without bucket or object asks nothing.
    QTemporaryDir folder;
    // The zone is handed to the image cache, whose fetches here fail on purpose. It is declared
    // before the cache and so is destroyed after it.
    core::ErrorZone zone;
    QList<QUrl> fetched;
    ui::kit::NetworkImageCache images(
        [&fetched](QUrl url) -> QCoro::Task<QByteArray> {
            fetched.append(url);
            // The throw makes the fetch end as Failed without any image data. The co_return after
            // it is never reached, but it makes the lambda a coroutine, so the exception travels
            // in the task instead of being thrown at whoever calls the lambda.
            throw core::PlainError(s(u"offline"));
            co_return {};
        },
        folder.path(), zone);
    const auto avatars = ui::dashboard::storageAvatars(f.backend->client(), images);
    // The radius 16 gives 4 * 16 = 64 pixels in the address below. The other three paths lack a
    // slash, a bucket and an object name. All four return a null picture at first, the good one
    // because its fetch has not delivered anything.
    for (const QString &path : { s(u"avatars/u1/a.png"), s(u"avatars"), s(u"/a.png"), s(u"avatars/") })
        QVERIFY(avatars->picture(path, 16).isNull());
    QVERIFY(waitUntil([&] { return !fetched.isEmpty(); }));
    // Waits until the one good fetch has ended before counting. A count of 1 then shows that none
    // of the incomplete paths reached the fetch function.
    QVERIFY(waitUntil([&] { return images.status(fetched.at(0)) == ui::kit::NetworkImageCache::Status::Failed; }));
    QCOMPARE(fetched.size(), 1);
    QVERIFY(fetched.at(0).toString().endsWith(
        s(u"/storage/v1/render/image/public/avatars/u1/a.png?width=64&height=64&resize=cover")));
}

// Makes two drags of the first tile: 10 pixels, which leaves it in its slot, and one row height
// plus 12, which carries it past one neighbour.
void TestServerRail::dragPublishesBeforeTheWriteAndDropInPlaceWritesNothing()
{
    ScreenFixture f;
    OpenRail open(f);
    auto &servers = f.backend->servers().serversProvider;
    // Dropped where it was: no change, no write.
    const auto orderWrites = [&f] {
        // Counts just the PATCH requests whose body names server_order, because other fields of
        // the user row, such as the status, are written to the same table.
        int writes = 0;
        for (const auto &request : f.transport->requests())
            writes += request.method == "PATCH" && request.body.contains("server_order");
        return writes;
    };
    dragBy(open.rail->serverIcon(s(u"s2")), 10, QPoint(20, 20));
    // Lets pending work finish before counting zero; a write started late would otherwise be
    // missed.
    f.settle();
    QCOMPARE(orderWrites(), 0);
    QCOMPARE(serverIds(servers.read()), (QStringList { s(u"s2"), s(u"s1"), s(u"s3") }));

    f.transport->on("PATCH", s(u"/rest/v1/users"), 200, body(QJsonArray { QJsonObject { { s(u"id"), s(u"me") } } }));
    // Published while the write is still on its way: held until it is shown.
    f.transport->hold();
    dragBy(open.rail->serverIcon(s(u"s2")), ui::panels::ServerIcon::kRowHeight + 12, QPoint(20, 20));
    // Compared without waiting: the request must already be sent and the provider changed when the
    // drag returns. The request in flight proves that the new order did not come from the answer.
    QCOMPARE(orderWrites(), 1);
    QVERIFY(f.transport->inFlight() > 0);
    QCOMPARE(serverIds(servers.read()), (QStringList { s(u"s1"), s(u"s2"), s(u"s3") }));
    f.transport->release();
    QTRY_COMPARE(railOrder(open.rail), (QStringList { s(u"s1"), s(u"s2"), s(u"s3") }));
    // The write must carry the whole new order, not just the moved server.
    for (const auto &request : f.transport->requests()) {
        if (request.method == "PATCH" && request.body.contains("server_order"))
            QCOMPARE(QJsonDocument::fromJson(request.body).object().value(s(u"server_order")).toArray(),
                QJsonArray({ s(u"s1"), s(u"s2"), s(u"s3") }));
    }
}

// Listens to the three selection providers and checks the sequence of their changes. A server tap
// clears channel and friend before it sets the server, so listeners never see the new server with
// the old channel. Home clears the server first.
void TestServerRail::tapsWriteTheSelectionInOrder()
{
    ScreenFixture f;
    OpenRail open(f);
    auto &servers = f.backend->servers();
    auto &social = f.backend->social();
    QStringList order;
    QObject context;
    // Makes a listener that appends one text per change, such as "server=s3", or "channel=none"
    // when the value becomes null. The previous value is ignored.
    auto record = [&order](const QString &name) {
        return [&order, name](const std::optional<QString> &, const std::optional<QString> &next) {
            order.append(name + QLatin1Char('=') + next.value_or(s(u"none")));
        };
    };
    // Set before the listeners are attached, so these values are not recorded. They are not null,
    // so that clearing them counts as a change.
    servers.selectedServerIdProvider.set(s(u"s1"));
    servers.selectedChannelIdProvider.set(s(u"c-1"));
    social.selectedFriendIdProvider.set(s(u"f-1"));
    state::listen(&context, servers.selectedServerIdProvider, record(s(u"server")));
    state::listen(&context, servers.selectedChannelIdProvider, record(s(u"channel")));
    state::listen(&context, social.selectedFriendIdProvider, record(s(u"friend")));

    WindowInput input(open.rail);
    input.click(WindowInput::at(open.rail->serverIcon(s(u"s3")), QPoint(20, 20)));
    QCOMPARE(order, (QStringList { s(u"channel=none"), s(u"friend=none"), s(u"server=s3") }));

    // The selected server again still clears the channel and the friend.
    order.clear();
    servers.selectedChannelIdProvider.set(s(u"c-3"));
    social.selectedFriendIdProvider.set(s(u"f-3"));
    // The listeners are attached by now and have recorded the two seed values above, so the list
    // is emptied again right before the click.
    order.clear();
    input.click(WindowInput::at(open.rail->serverIcon(s(u"s3")), QPoint(20, 20)));
    // No server entry appears, since the selected server stays the same; the channel and the
    // friend are cleared all the same.
    QCOMPARE(order, (QStringList { s(u"channel=none"), s(u"friend=none") }));
    QCOMPARE(servers.selectedServerIdProvider.read(), std::optional(s(u"s3")));

    order.clear();
    servers.selectedChannelIdProvider.set(s(u"c-2"));
    social.selectedFriendIdProvider.set(s(u"f-2"));
    order.clear();
    input.click(open.rail->homeButton());
    QCOMPARE(order, (QStringList { s(u"server=none"), s(u"channel=none"), s(u"friend=none") }));
}

// Sends its input to the whole screen, with one pointer sequence for the click, the drag and the
// hover.
void TestServerRail::tilesShowThePressAndTheirNameAbove()
{
    ScreenFixture f;
    OpenRail open(f);
    WindowInput input(f.screen.get());
    auto *tile = open.rail->serverIcon(s(u"s3"));
    const QPoint centre = WindowInput::at(tile);

    // The column takes the press for dragging; the tile still looks held.
    input.press(centre);
    QVERIFY(tile->isDown());
    input.release(centre);
    QVERIFY(!tile->isDown());
    // The press taken by the column must still end as an ordinary tap that selects the server.
    QCOMPARE(f.backend->servers().selectedServerIdProvider.read(), std::optional(s(u"s3")));
    input.press(centre);
    // Twelve pixels of travel turn the press into a drag, and from then on the tile must no longer
    // look held.
    input.moveTo(centre + QPoint(0, 12));
    QVERIFY2(!tile->isDown(), "a lifted tile is not shown pressed");
    input.release(centre + QPoint(0, 12));

    // Resting on the tile shows its name above it, not over the next tile.
    input.moveTo(centre);
    input.moveTo(centre + QPoint(1, 1));
    // Qt's tooltip is a top-level window of a private class, so it is found by class name instead
    // of by type. It appears after a hover delay, hence the retries for up to three seconds.
    QWidget *tip = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((tip =
                                     [] {
                                         for (QWidget *top : QApplication::topLevelWidgets())
                                             if (top->inherits("QTipLabel") && top->isVisible())
                                                 return top;
                                         return static_cast<QWidget *>(nullptr);
                                     }()),
        3000);
    // The tile is mapped to screen coordinates because the tip is a window of its own. The centres
    // may differ by one pixel, which rounding of odd and even widths can cause.
    const QRect tileRect(tile->mapToGlobal(QPoint(0, 0)), tile->size());
    QVERIFY2(tip->frameGeometry().bottom() < tileRect.top(), "the tip stands above the tile");
    QVERIFY2(std::abs(tip->frameGeometry().center().x() - tileRect.center().x()) <= 1,
        qPrintable(QStringLiteral("tip %1 tile %2").arg(tip->frameGeometry().center().x()).arg(tileRect.center().x())));
}

// The labels are listed in menu order, with "-" for a divider, so each row checks the grouping as
// well as which entries are there.
void TestServerRail::serverMenu_data()
{
    QTest::addColumn<bool>("owner");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("permissions"); // 1 manage server, 2 manage roles, 4 manage invites
    QTest::addColumn<QStringList>("labels");
    const QStringList notifications { s(u"Notifications"), s(u"All"), s(u"@Mentions Only"), s(u"Muted") };
    // The owner needs neither the selection nor a permission to manage, and is offered Delete
    // Server instead of Leave Server.
    QTest::newRow("owner of any server") << true << false << 0
                                         << notifications
            + QStringList { s(u"-"), s(u"Manage"), s(u"Server Settings"), s(u"Invites"), s(u"Delete Server") };
    // A permission counts just on the selected server: with the same value 1, this row has no
    // Manage section and the next one has.
    QTest::newRow("manage server, not selected")
        << false << false << 1 << notifications + QStringList { s(u"-"), s(u"Leave Server") };
    QTest::newRow("manage server, selected")
        << false << true << 1
        << notifications + QStringList { s(u"-"), s(u"Manage"), s(u"Server Settings"), s(u"-"), s(u"Leave Server") };
    // The invites permission alone brings up Server Settings too, besides Invites. The
    // manage-server permission above brings up Server Settings without Invites.
    QTest::newRow("manage invites only, selected") << false << true << 4
                                                   << notifications
            + QStringList { s(u"-"), s(u"Manage"), s(u"Server Settings"), s(u"Invites"), s(u"-"), s(u"Leave Server") };
    QTest::newRow("a plain member") << false << true << 0
                                    << notifications + QStringList { s(u"-"), s(u"Leave Server") };
}

// Compares the whole menu text with the table, then goes over the entries again for their warning
// style.
void TestServerRail::serverMenu()
{
    QFETCH(bool, owner);
    QFETCH(bool, selected);
    QFETCH(int, permissions);
    QFETCH(QStringList, labels);
    ui::panels::ServerMenuInputs inputs;
    inputs.owner = owner;
    inputs.selected = selected;
    // Each bit becomes one flag: 4 gives false, false, true for server, roles and invites.
    inputs.manageServer = permissions & 1;
    inputs.manageRoles = permissions & 2;
    inputs.manageInvites = permissions & 4;
    QStringList shown;
    for (const ServerMenuEntry &entry : ui::panels::serverMenuFor(inputs))
        shown.append(entry.kind == ServerMenuEntry::Kind::Divider ? s(u"-") : entry.label);
    QCOMPARE(shown, labels);
    // Leaving and deleting must both be marked as destructive. The other entries are not checked
    // for the opposite.
    for (const ServerMenuEntry &entry : ui::panels::serverMenuFor(inputs)) {
        if (entry.action == ServerMenuAction::Delete || entry.action == ServerMenuAction::Leave)
            QVERIFY(entry.destructive);
    }
}

// First checks the mark on the menu's entries without any window, then picks a mode in the real
// menu and follows it to the provider and the backend.
void TestServerRail::menuSetsTheNotificationMode()
{
    ScreenFixture f;
    OpenRail open(f);
    // Collects every entry that shows the check glyph, so comparing with a list of one also proves
    // that no second mode is marked.
    const auto checked = [](const QString &mode) {
        ui::panels::ServerMenuInputs inputs;
        inputs.mode = mode;
        QStringList marked;
        for (const ServerMenuEntry &entry : ui::panels::serverMenuFor(inputs)) {
            if (entry.icon == ui::kit::NavGlyph::Check)
                marked.append(entry.label);
        }
        return marked;
    };
    QCOMPARE(checked(s(u"all")), QStringList { s(u"All") });
    QCOMPARE(checked(s(u"mentions")), QStringList { s(u"@Mentions Only") });

    f.transport->on("POST", s(u"/rest/v1/server_notification_settings"), 201, "[]");
    WindowInput input(open.rail);
    // The dashboard opens on s2, so s1 is neither selected nor owned here, and the click also
    // shows that the menu works on a tile that is not selected.
    input.click(WindowInput::at(open.rail->serverIcon(s(u"s1")), QPoint(20, 20)), Qt::RightButton);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    // Not the owner of s1, not selected: no management entries.
    QVERIFY(!menu->findChild<QWidget *>(s(u"contextMenu.item:Server Settings")));
    QVERIFY(menu->findChild<QWidget *>(s(u"contextMenu.item:Leave Server")));
    input.click(menu->findChild<QWidget *>(s(u"contextMenu.item:Muted")));
    QTRY_COMPARE(
        f.backend->social().serverNotifSettingsProvider.read().value(s(u"s1")), services::NotificationMode::Muted);
    // One choice makes one write; a repeated one would show up in the count.
    QCOMPARE(f.transport->count("POST", s(u"/rest/v1/server_notification_settings")), 1);
}

// Uses s2, which "me" owns, so that the menu offers Server Settings without any permission being
// set up.
void TestServerRail::menuOpensTheServerSettings()
{
    ScreenFixture f;
    OpenRail open(f);
    WindowInput input(open.rail);
    input.click(WindowInput::at(open.rail->serverIcon(s(u"s2")), QPoint(20, 20)), Qt::RightButton);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    input.click(menu->findChild<QWidget *>(s(u"contextMenu.item:Server Settings")));
    // The server is chosen and its settings open over the screen.
    QTRY_VERIFY(f.screen->overlays().top() && f.screen->overlays().top()->objectName() == s(u"serverSettings.modal"));
    QCOMPARE(f.backend->servers().selectedServerIdProvider.read(), std::optional(s(u"s2")));
    // The title carries the server's name, which proves that the settings belong to the clicked
    // server.
    QTRY_COMPARE(f.screen->overlays().top()->findChild<QLabel *>(s(u"serverSettings.title"))->text(),
        s(u"Server Settings — Two"));
}

// Each row gives the server, the menu entry, the button that answers the dialog and the address of
// the expected removal. An empty address stands for the cancelled case. s1 can be left because
// somebody else owns it; s2 is the user's own and can be deleted.
void TestServerRail::leavingOrDeletingAServerLeavesItsVoiceRoomAtOnce_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("write");
    QTest::newRow("leaving") << s(u"s1") << s(u"Leave Server") << s(u"leaveServer.confirm")
                             << s(u"/rest/v1/server_members");
    QTest::newRow("deleting") << s(u"s2") << s(u"Delete Server") << s(u"deleteServer.confirm")
                              << s(u"/rest/v1/servers");
    QTest::newRow("cancelled") << s(u"s1") << s(u"Leave Server") << s(u"leaveServer.cancel") << QString();
}

// Joins the server's voice channel, holds all answers, then leaves or deletes the server through
// its menu. Held answers are what make the order visible: the removal of the presence row has to
// start while the server's own removal is still unanswered.
void TestServerRail::leavingOrDeletingAServerLeavesItsVoiceRoomAtOnce()
{
    QFETCH(QString, server);
    QFETCH(QString, entry);
    QFETCH(QString, answer);
    QFETCH(QString, write);
    // Declared before the fixture, so the hub is destroyed after the engine that was given it.
    media::fake::FakeMediaHub hub;
    ScreenFixture f(std::chrono::seconds(30), std::make_unique<media::fake::FakeMediaEngine>(hub));
    // The channel's id is also its name, "voice-s1" for s1. The answer is registered before the
    // screen opens so that the first channel load can find it.
    const QString room = s(u"voice-") + server;
    f.transport->always("GET", s(u"/rest/v1/channels?select=*&server_id=eq.") + server, 200,
        body(QJsonArray { QJsonObject { { s(u"id"), room }, { s(u"server_id"), server }, { s(u"name"), room },
            { s(u"type"), s(u"voice") }, { s(u"category_id"), QJsonValue::Null },
            { s(u"created_at"), s(u"2026-01-01T00:00:00Z") } } }));
    OpenRail open(f);
    // Selecting the server makes its channels load. The join waits for them, so the room is a
    // known channel by then.
    f.backend->servers().selectedServerIdProvider.set(server);
    QTRY_VERIFY(!f.backend->servers().channelsProvider.read().isEmpty());
    providers::VoiceProviders &voice = f.backend->voice();
    f.transport->on("POST", s(u"functions/v1/livekit-token"), 200, tokenReply(s(u"me"), room));
    runTask(voice.voiceServiceProvider.get().join(room, s(u"me"), {}, s(u"me")));
    QTRY_COMPARE(voice.voiceChannelIdProvider.read(), std::optional(room));
    // Lets the writes of the join finish, so that they are neither held nor counted below.
    f.settle();

    const QString presence = s(u"/rest/v1/voice_participants");
    // Counted from here on, so that a removal made while joining is not taken for the one under
    // test.
    const int removedBefore = f.transport->count("DELETE", presence);
    // The backend answers nothing for now: what the action does before its
    // write is through is what is seen.
    f.transport->hold();
    WindowInput input(open.rail);
    input.click(WindowInput::at(open.rail->serverIcon(server), QPoint(20, 20)), Qt::RightButton);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    input.click(menu->findChild<QWidget *>(s(u"contextMenu.item:") + entry));
    ui::kit::Modal *modal = nullptr;
    QTRY_VERIFY((modal = f.screen->overlays().top()));
    // The leave dialog has no such field, so findChild returns null and the typing is skipped.
    // Deleting needs the word before its button can be clicked.
    if (auto *field = modal->findChild<QLineEdit *>(s(u"deleteServer.field"))) {
        input.click(field);
        input.type(s(u"DELETE"));
    }
    input.click(modal->findChild<QAbstractButton *>(answer));
    // The dialog has to close while the backend is still held: it does not wait for the write.
    QTRY_VERIFY(!f.screen->overlays().top());
    const auto presenceRemoved = [&] { return f.transport->count("DELETE", presence) > removedBefore; };
    // After cancelling, the presence row must stay. It is checked while answers are held and, once
    // they are released, the room and the selection must be unchanged too.
    if (write.isEmpty()) {
        f.settle();
        QVERIFY(!presenceRemoved());
        f.transport->release();
        f.settle();
        QCOMPARE(voice.voiceChannelIdProvider.read(), std::optional(room));
        QCOMPARE(f.backend->servers().selectedServerIdProvider.read(), std::optional(server));
        return;
    }
    // The room is left beside the write, not after it: the own presence
    // row goes while the membership or the server is still being removed.
    QTRY_VERIFY(f.transport->count("DELETE", write) == 1);
    QTRY_VERIFY(presenceRemoved());
    // Both removals are still unanswered at this point, so neither of them waited for the other.
    QVERIFY(f.transport->inFlight() >= 2);
    f.transport->release();
    // Once the answers arrive, the voice channel and the server selection are both empty.
    QTRY_COMPARE(voice.voiceChannelIdProvider.read(), std::nullopt);
    QCOMPARE(f.backend->servers().selectedServerIdProvider.read(), std::nullopt);
}

// The prefix is matched in either case, just at the start of the text, and spaces after it are
// dropped. Other text passes through unchanged, and the prefix alone gives an empty code.
void TestServerRail::inviteCodeText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::newRow("prefix in capitals and spaces") << s(u"INVITE:   Ab3dEfGh") << s(u"Ab3dEfGh");
    QTest::newRow("prefix directly before") << s(u"Invite:Ab3dEfGh") << s(u"Ab3dEfGh");
    QTest::newRow("the bare code") << s(u"Ab3dEfGh") << s(u"Ab3dEfGh");
    QTest::newRow("prefix alone") << s(u"invite:") << QString();
    QTest::newRow("not at the start") << s(u"x invite:Ab3dEfGh") << s(u"x invite:Ab3dEfGh");
}

void TestServerRail::inviteCodeText()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    QCOMPARE(ui::panels::inviteCodeFromText(typed), code);
}

// Spaces around the word are forgiven; its case and additional characters are not.
void TestServerRail::deleteNeedsTheWord_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("the word") << s(u"DELETE") << true;
    QTest::newRow("spaces around") << s(u"  DELETE ") << true;
    QTest::newRow("lower case") << s(u"delete") << false;
    QTest::newRow("a character more") << s(u"DELETE!") << false;
    QTest::newRow("empty") << QString() << false;
}

// Types each text into a fresh dialog, with no server behind it.
void TestServerRail::deleteNeedsTheWord()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    ScreenFixture f;
    // The name holds markup on purpose. The label must show it letter by letter, in quotes, and
    // not as bold text.
    ui::panels::DeleteServerDialog dialog(*f.theme, s(u"<b>Lounge</b>"));
    dialog.resize(dialog.sizeHint());
    WindowInput input(&dialog);
    // Disabled before anything is typed, so an enabled button later is due to the text.
    QVERIFY(!dialog.deleteButton()->isEnabled());
    input.click(dialog.field());
    input.type(typed);
    QCOMPARE(dialog.deleteButton()->isEnabled(), enabled);
    auto *text = dialog.findChild<QLabel *>(s(u"deleteServer.text"));
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QVERIFY(text->text().contains(s(u"\"<b>Lounge</b>\"")));
}

// The label takes the largest unit that fits and rounds down: 86399 seconds are 23.99 hours and
// give "23h left", 604799 give "6d left". Less than a minute, zero included, is "Expiring soon"; a
// negative rest is "Expired".
void TestServerRail::inviteExpiryLabels_data()
{
    QTest::addColumn<qint64>("leftSeconds");
    QTest::addColumn<bool>("never");
    QTest::addColumn<QString>("label");
    QTest::newRow("no expiry") << qint64(0) << true << s(u"Never expires");
    QTest::newRow("a second ago") << qint64(-1) << false << s(u"Expired");
    QTest::newRow("1d just made") << qint64(86400 - 1) << false << s(u"23h left");
    QTest::newRow("7d just made") << qint64(604800 - 1) << false << s(u"6d left");
    QTest::newRow("1h just made") << qint64(3600 - 1) << false << s(u"59m left");
    QTest::newRow("half a minute") << qint64(30) << false << s(u"Expiring soon");
    QTest::newRow("exactly now") << qint64(0) << false << s(u"Expiring soon");
}

void TestServerRail::inviteExpiryLabels()
{
    QFETCH(qint64, leftSeconds);
    QFETCH(bool, never);
    QFETCH(QString, label);
    // A fixed present, so the labels do not depend on the clock. Seconds are multiplied by
    // 1'000'000 because UtcTime is built from microseconds.
    const auto now = core::UtcTime::fromMicroseconds(1767225600LL * 1'000'000);
    // Without an expiry the seconds in the table are ignored, which tells "Never expires" apart
    // from a rest of zero.
    const std::optional<core::UtcTime> expiry
        = never ? std::nullopt : std::optional(now.addMicroseconds(leftSeconds * 1'000'000));
    QCOMPARE(ui::panels::formatInviteExpiry(expiry, now), label);
}

// f1, f2 and f3 would all match the search, so each of them is left out by its own rule and not by
// its name.
void TestServerRail::suggestionsLeaveOutMembersChosenAndPending()
{
    const QHash<QString, models::User> users { { s(u"f1"), user(s(u"f1"), s(u"Alma")) },
        { s(u"f2"), user(s(u"f2"), s(u"alfred")) }, { s(u"f3"), user(s(u"f3"), s(u"Albert")) },
        { s(u"f4"), user(s(u"f4"), s(u"Alice")) }, { s(u"f6"), user(s(u"f6"), s(u"Bo")) } };
    const QStringList friends { s(u"f1"), s(u"f2"), s(u"f3"), s(u"f4"), s(u"f5"), s(u"f6") };
    const QList<models::ServerInvite> pending { invite(s(u"i1"), s(u"f3")) };
    // f1 is a member, f2 chosen, f3 invited, f5 not cached, f6 does not match.
    QCOMPARE(ui::panels::inviteSuggestionsFor(friends, { s(u"f1") }, { s(u"f2") }, pending, users, s(u"AL")),
        QStringList { s(u"f4") });
    // An empty search suggests nobody, even with no member, chosen or invited user to leave out.
    QCOMPARE(ui::panels::inviteSuggestionsFor(friends, {}, {}, {}, users, QString()), QStringList());
}

// A row is 56 high and three are shown at most: 3 * 56 = 168, for seven rows as well. With the top
// at 700 of 800, 100 pixels remain and 84 are used, which keeps 16 free. At 790 too little is
// left, and the height stays at one row.
void TestServerRail::suggestionListHeight_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("height");
    QTest::newRow("one row") << 1 << 100 << 800 << 56;
    QTest::newRow("three rows") << 3 << 100 << 800 << 168;
    QTest::newRow("more than three scroll") << 7 << 100 << 800 << 168;
    QTest::newRow("little room below") << 3 << 700 << 800 << 84;
    QTest::newRow("no room still one row") << 3 << 790 << 800 << 56;
}

void TestServerRail::suggestionListHeight()
{
    QFETCH(int, count);
    QFETCH(int, top);
    QFETCH(int, window);
    QFETCH(int, height);
    QCOMPARE(ui::panels::suggestionListHeight(count, top, window), height);
}

namespace {

/// The invite dialog on a page of its own with scripted work.
struct InviteFixture {
    // Builds the dialog with coroutines that record their calls in the members below. A case
    // changes failFor or generateFailure between clicks to choose the next result.
    InviteFixture()
    {
        page.resize(900, 800);
        snacks = new ui::kit::SnackBarHost(&page, *themed.theme, std::chrono::milliseconds(5000));
        ui::panels::InviteDialogActions actions;
        actions.generate = [this](std::chrono::seconds validity) -> QCoro::Task<models::ServerInvite> {
            // Recorded before the failure is thrown, so a failed attempt is in the list too; a
            // case that wants the successful one reads the last entry.
            validities.append(validity);
            if (!generateFailure.isEmpty())
                throw core::PlainError(generateFailure);
            models::ServerInvite created = invite(s(u"g1"), std::nullopt);
            created.code = s(u"Ab3dEfGh");
            co_return created;
        };
        actions.load = [this]() -> QCoro::Task<ui::panels::InviteLists> {
            // Counted so that a case can see the dialog load its lists again after sending.
            ++loads;
            co_return lists;
        };
        actions.expire = [](QString) -> QCoro::Task<> { co_return; };
        actions.sendInvite = [this](QString recipient) -> QCoro::Task<> {
            // Recorded before the failure, so a recipient whose send fails is listed as well. An
            // empty failFor matches no id, and every send succeeds.
            sent.append(recipient);
            if (recipient == failFor)
                throw core::PlainError(s(u"Could not send"));
            co_return;
        };
        actions.copy = [this](const QString &text) { copied = text; };
        dialog = new ui::panels::InviteDialog(
            *themed.theme, nullptr, *themed.clock, zone, s(u"Lounge"), std::move(actions), &page);
        dialog->resize(dialog->sizeHint());
        dialog->show();
        input = std::make_unique<WindowInput>(&page);
        ui::panels::InvitePeople people;
        people.friendIds = { s(u"f1"), s(u"f2") };
        people.users = { { s(u"f1"), user(s(u"f1"), s(u"Alma")) }, { s(u"f2"), user(s(u"f2"), s(u"Alba")) } };
        dialog->setPeople(people);
    }

    // Enter takes the first suggestion, in the order of the friend ids. The text is typed after
    // whatever the field holds, so a search that chose nobody has to be cleared before the next.
    void chooseBySearch(const QString &text)
    {
        auto *search = dialog->findChild<ui::kit::TextField *>(s(u"invite.search"));
        input->click(search);
        input->type(text);
        input->key(Qt::Key_Return);
    }

    // Used here for its theme and clock; no dashboard is opened. It comes first because the page's
    // widgets are built with both.
    ScreenFixture themed;
    core::ErrorZone zone;
    QWidget page;
    ui::kit::SnackBarHost *snacks;
    ui::panels::InviteDialog *dialog;
    std::unique_ptr<WindowInput> input;
    ui::panels::InviteLists lists;
    QList<std::chrono::seconds> validities;
    QStringList sent;
    QString failFor;
    QString generateFailure;
    QString copied;
    int loads = 0;
};

} // namespace

// Sends to two friends, lets the second send fail, then repeats it with success.
void TestServerRail::inviteDialogSendsToEachAndKeepsTheChoiceOnFailure()
{
    InviteFixture f;
    QTRY_VERIFY(f.dialog->isLoaded());
    // Enter with no match chooses nobody.
    f.chooseBySearch(s(u"zz"));
    QVERIFY(f.dialog->chosen().isEmpty());
    f.dialog->findChild<ui::kit::TextField *>(s(u"invite.search"))->clear();
    f.chooseBySearch(s(u"al"));
    // Both names, Alma and Alba, match "al"; f1 is taken because it comes first among the friends.
    QCOMPARE(f.dialog->chosen(), QStringList { s(u"f1") });
    // The one chosen is no longer offered.
    f.chooseBySearch(s(u"al"));
    QCOMPARE(f.dialog->chosen(), (QStringList { s(u"f1"), s(u"f2") }));

    f.failFor = s(u"f2");
    f.input->click(f.dialog->findChild<QAbstractButton *>(s(u"invite.send")));
    QTRY_COMPARE(f.snacks->currentText(), s(u"Could not send"));
    QCOMPARE(f.sent, (QStringList { s(u"f1"), s(u"f2") }));
    // f1 had already been sent when f2 failed, yet both stay chosen, and the second attempt below
    // sends to both again.
    QCOMPARE(f.dialog->chosen(), (QStringList { s(u"f1"), s(u"f2") }));

    f.failFor.clear();
    f.sent.clear();
    // Read before the click, so that just the load caused by the successful send is counted.
    const int loads = f.loads;
    f.input->click(f.dialog->findChild<QAbstractButton *>(s(u"invite.send")));
    QTRY_VERIFY(f.dialog->chosen().isEmpty());
    QCOMPARE(f.sent, (QStringList { s(u"f1"), s(u"f2") }));
    QTRY_COMPARE(f.loads, loads + 1);
}

// Goes through a failed creation, a successful one, copying, and the return to choosing a
// lifetime.
void TestServerRail::inviteDialogLocksTheLifetimeWhileACodeShows()
{
    InviteFixture f;
    // A failed creation shows its own text and lets the user try again.
    f.generateFailure = s(u"permission denied for table server_invites");
    auto *generate = f.dialog->findChild<QAbstractButton *>(s(u"invite.generate"));
    f.input->click(generate);
    auto *error = f.dialog->findChild<QLabel *>(s(u"invite.error"));
    QTRY_VERIFY(error->isVisible());
    // The dialog shows the error's own message behind "Exception: ", without rewording it.
    QCOMPARE(error->text(), s(u"Exception: ") + f.generateFailure);
    QVERIFY(generate->isEnabled());
    f.generateFailure.clear();

    auto *week = f.dialog->findChild<QAbstractButton *>(s(u"invite.expiry:7d"));
    f.input->click(week);
    f.input->click(f.dialog->findChild<QAbstractButton *>(s(u"invite.generate")));
    QTRY_COMPARE(f.dialog->generatedCode(), std::optional(s(u"Ab3dEfGh")));
    QVERIFY(!error->isVisible());
    // Seven days are 7 * 86400 = 604800 seconds. The failed attempt above recorded a lifetime too,
    // hence last().
    QCOMPARE(f.validities.last(), std::chrono::seconds(604800));
    QVERIFY(!week->isEnabled());
    f.input->click(f.dialog->findChild<QAbstractButton *>(s(u"invite.copy")));
    // The copied text has the prefix that inviteCodeFromText() removes, so it can be pasted as it
    // is.
    QCOMPARE(f.copied, s(u"invite:Ab3dEfGh"));
    QCOMPARE(f.snacks->currentText(), s(u"Invite code copied!"));
    f.input->click(f.dialog->findChild<QAbstractButton *>(s(u"invite.newCode")));
    // Asking for a new code just drops the shown one and unlocks the lifetime; none is created
    // until the user generates again.
    QVERIFY(!f.dialog->generatedCode());
    QVERIFY(week->isEnabled());
}
