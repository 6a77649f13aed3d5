/*
 * Checks the channel sidebar at two levels. The first tests pass plain data to the functions that
 * build the flat list, resolve drops, merge channel orders and fill the menus. The later ones put
 * the widgets on show, mostly in the whole screen over a fake backend, drive them with clicks and
 * drags, and compare the sidebar's model with the requests the transport recorded. Replies have to
 * be scripted before the action that asks for them. Checks that nothing was sent follow a settle,
 * because a request may go out some turns after the click.
 */
#include "tst_channel_sidebar.h"

#include "screen_fixture.h"
#include "state/verbs.h"
#include "support/drag.h"
#include "support/window_input.h"
#include "ui/dashboard/drawer_controller.h"
#include "ui/dashboard/sidebar_actions.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/reorderable_column.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/panels/category_header.h"
#include "ui/panels/channel_dialogs.h"
#include "ui/panels/channel_item.h"
#include "ui/panels/channel_sidebar.h"
#include "ui/panels/home_sidebar.h"
#include "ui/panels/override_menu_row.h"
#include "ui/panels/sidebar_menus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace quenli;
using namespace quenli::testing;
using services::NotificationMode;
using ui::panels::SidebarItem;
using ui::panels::SidebarMenuEntry;

// Makes the enum usable as a column type of `mutedAndUnread_data`. The specialisation has to
// precede the first use of the type's metatype in this translation unit, hence its place above the
// tests.
Q_DECLARE_METATYPE(services::NotificationMode)

namespace {

/// "a" is the text channel a without a category, "v@k" the voice channel v
/// in category k (voice channels start with "v").
QList<models::Channel> channelsOf(const QStringList &items)
{
    QList<models::Channel> channels;
    for (const QString &item : items) {
        const QStringList parts = item.split(QLatin1Char('@'));
        models::Channel channel;
        channel.id = parts.at(0);
        channel.serverId = s(u"s1");
        channel.name = parts.at(0);
        // The first letter of the id decides the type: `voice-1` and `v` are voice channels,
        // `general` is text. A text channel in a test must therefore not have an id that starts
        // with "v".
        channel.type = channel.id.startsWith(QLatin1Char('v')) ? models::ChannelType::Voice : models::ChannelType::Text;
        // Without "@" the split gives one part and `categoryId` stays unset, which is how an
        // uncategorised channel is told from one in a category.
        if (parts.size() > 1)
            channel.categoryId = parts.at(1);
        channels.append(channel);
    }
    return channels;
}

// The name is the id in capitals, so `k1` is called "K1" and a test can tell the two apart.
QList<models::ChannelCategory> categoriesOf(const QStringList &ids)
{
    QList<models::ChannelCategory> categories;
    for (const QString &id : ids)
        categories.append({ id, s(u"s1"), id.toUpper(), {} });
    return categories;
}

/// The flat list as keys.
QStringList keys(const QList<SidebarItem> &items)
{
    QStringList out;
    for (const SidebarItem &item : items)
        out.append(item.key());
    return out;
}

/// A flat list from keys: "cat-k" headers, "ch-a@k" channels of category k.
QList<SidebarItem> itemsOf(const QStringList &flat)
{
    QList<SidebarItem> items;
    for (const QString &key : flat) {
        SidebarItem item;
        // `cat-k1` loses four characters and leaves the category id. `ch-b@k1` loses three and
        // goes to `channelsOf` as `b@k1`. A key that does not start with `cat-` is taken for a
        // channel, so it needs a prefix of three characters.
        if (key.startsWith(s(u"cat-"))) {
            item.isHeader = true;
            item.category = categoriesOf({ key.mid(4) }).constFirst();
        } else {
            item.channel.channel = channelsOf({ key.mid(3) }).constFirst();
        }
        items.append(item);
    }
    return items;
}

// Dividers become "-", so comparing the labels also checks where the dividers stand.
QStringList labels(const QList<SidebarMenuEntry> &entries)
{
    QStringList out;
    for (const SidebarMenuEntry &entry : entries)
        out.append(entry.kind == SidebarMenuEntry::Kind::Divider ? s(u"-") : entry.label);
    return out;
}

/// The server s1 ("Studio", owned by `owner`) selected, with these channels
/// and categories in this order.
/// What the fake backend answers for the server s1 from now on.
void serveServer(ScreenFixture &f, const QJsonArray &channels, const QStringList &categories, const QString &owner)
{
    // The stored channel order is derived from the order of the rows, so a caller changes both by
    // reordering `channels`. `category_order` follows `categories` in the same way.
    QStringList order;
    for (const QJsonValue &channel : channels)
        order.append(channel.toObject().value(s(u"id")).toString());
    QJsonArray categoryRows;
    for (const QString &id : categories)
        categoryRows.append(QJsonObject { { s(u"id"), id }, { s(u"server_id"), s(u"s1") }, { s(u"name"), id },
            { s(u"created_at"), s(u"2026-01-01T00:00:00Z") } });
    const QJsonObject server { { s(u"id"), s(u"s1") }, { s(u"name"), s(u"Studio") },
        { s(u"icon_url"), QJsonValue::Null }, { s(u"owner_id"), owner },
        { s(u"created_at"), s(u"2026-01-01T00:00:00Z") }, { s(u"channel_order"), QJsonArray::fromStringList(order) },
        { s(u"category_order"), QJsonArray::fromStringList(categories) }, { s(u"role_order"), QJsonArray() } };
    // This reply replaces the empty `server_order` that the fixture scripts on construction; s1
    // has to be in the user's order to be listed.
    f.transport->always("GET", s(u"/rest/v1/users?select=server_order&id=eq.me"), 200,
        body(QJsonObject { { s(u"server_order"), QJsonArray { s(u"s1") } } }));
    // The list asks with `id=in.` and a single server with `id=eq.s1`; both get the same row, so a
    // reload in either form agrees with the first load. `dragMovesAndWritesTheOrder` calls this
    // function a second time to change the answers while the screen is open.
    f.transport->always("GET", s(u"/rest/v1/servers?select=*&id=in."), 200, body(QJsonArray { server }));
    f.transport->always("GET", s(u"/rest/v1/servers?select=*&id=eq.s1"), 200, body(QJsonArray { server }));
    f.transport->always("GET", s(u"/rest/v1/channels?select=*&server_id=eq.s1"), 200, body(channels));
    f.transport->always("GET", s(u"/rest/v1/channel_categories?select=*&server_id=eq.s1"), 200, body(categoryRows));
}

// Expects a signed-in fixture, then scripts the server, opens the screen and selects s1. The
// default owner is the signed-in user, which is what gives tests without scripted roles the right
// to manage channels; another owner takes it away.
void openServer(ScreenFixture &f, const QJsonArray &channels, const QStringList &categories,
    const QString &owner = s(u"me"), QSize size = QSize(1200, 800))
{
    serveServer(f, channels, categories, owner);
    // Writes name the row they changed.
    f.transport->always(
        "PATCH", s(u"/rest/v1/channels"), 200, body(QJsonArray { QJsonObject { { s(u"id"), s(u"x") } } }));
    f.transport->always(
        "PATCH", s(u"/rest/v1/servers"), 200, body(QJsonArray { QJsonObject { { s(u"id"), s(u"s1") } } }));
    f.open(size);
    // The refresh runs to its end first, so that s1 is in the list when its id is selected.
    runTask(f.backend->servers().serversProvider.get().refresh());
    f.backend->servers().selectedServerIdProvider.set(s(u"s1"));
}

// `rows` counts category headers as well as channels: a, K1, b, c makes 4. On a time-out this does
// not fail by itself but returns the last pointer found, which can be null, so callers check the
// result.
ui::panels::ChannelSidebar *sidebarWith(ScreenFixture &f, int rows)
{
    ui::panels::ChannelSidebar *sidebar = nullptr;
    waitUntil([&] {
        sidebar = f.find<ui::panels::ChannelSidebar>(s(u"channelSidebar"));
        return sidebar && sidebar->column()->isVisible() && sidebar->column()->rows().size() == rows;
    });
    f.settle();
    return sidebar;
}

// Collects the PATCH requests for one table. The match is on the end of the path, so `channels`
// does not count `channel_categories`, and the row filter stays out of it because it belongs to
// the query. Creations and deletions are counted through the transport instead.
QList<supabase::HttpRequest> writes(ScreenFixture &f, const QString &table)
{
    QList<supabase::HttpRequest> out;
    for (const auto &request : f.transport->requests()) {
        if (request.method == "PATCH" && request.url.path().endsWith(s(u"/rest/v1/") + table))
            out.append(request);
    }
    return out;
}

QJsonObject bodyOf(const supabase::HttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

ui::panels::PanelDeps panelDeps(ScreenFixture &f)
{
    // The braces fill the fields by position, so this order has to follow the one in `PanelDeps`.
    return { f.backend->auth(), f.backend->presence(), f.backend->servers(), f.backend->permissions(),
        f.backend->messages(), f.backend->social(), f.backend->roles(), *f.theme, f.context->errorZone() };
}

// Right-clicks the target and waits until a QMenu is the active popup. The cast gives null both
// without a popup and for a popup of another type, so either case ends in the time-out and a null
// result, which callers check.
QMenu *openMenuOn(WindowInput &input, QWidget *target, QPoint at = QPoint(30, 10))
{
    input.click(WindowInput::at(target, at), Qt::RightButton);
    QMenu *menu = nullptr;
    waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; });
    return menu;
}

// Accepts null. The wait matters for the next step of a test: while a popup is open, it takes the
// mouse input meant for the widgets below it.
void closeMenu(QMenu *menu)
{
    if (menu)
        menu->close();
    waitUntil([] { return QApplication::activePopupWidget() == nullptr; });
    waitUntilQuiet();
}

} // namespace

// Channels are given in stored order, which counts within a category but not across them. In the
// first row b comes first in the input and last in the result, because its category k2 follows k1,
// while c stays ahead of d inside k1.
void TestChannelSidebar::flatOrder_data()
{
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QStringList>("collapsed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("uncategorised first, then each category with its channels")
        << QStringList { s(u"b@k2"), s(u"a"), s(u"c@k1"), s(u"d@k1") } << QStringList { s(u"k1"), s(u"k2") }
        << QStringList {} << QStringList { s(u"ch-a"), s(u"cat-k1"), s(u"ch-c"), s(u"ch-d"), s(u"cat-k2"), s(u"ch-b") };
    QTest::newRow("a collapsed category shows its header only")
        << QStringList { s(u"c@k1"), s(u"b@k2") } << QStringList { s(u"k1"), s(u"k2") } << QStringList { s(u"k1") }
        << QStringList { s(u"cat-k1"), s(u"cat-k2"), s(u"ch-b") };
    // `x` names a category that is not in the list. It must not slip in among the uncategorised
    // channels, where a user would see it outside its category.
    QTest::newRow("a channel of an unknown category is shown nowhere") << QStringList { s(u"x@gone"),
        s(u"a@k1") } << QStringList { s(u"k1") } << QStringList {} << QStringList { s(u"cat-k1"), s(u"ch-a") };
    QTest::newRow("no categories") << QStringList { s(u"a"), s(u"b") } << QStringList {} << QStringList {}
                                   << QStringList { s(u"ch-a"), s(u"ch-b") };
    QTest::newRow("no channels, no categories: empty")
        << QStringList {} << QStringList {} << QStringList {} << QStringList {};
}

void TestChannelSidebar::flatOrder()
{
    QFETCH(QStringList, channels);
    QFETCH(QStringList, categories);
    QFETCH(QStringList, collapsed);
    QFETCH(QStringList, expected);
    ui::panels::ChannelSidebarInputs inputs;
    inputs.serverId = s(u"s1");
    inputs.serverName = s(u"Studio");
    inputs.loaded = true;
    inputs.channels = channelsOf(channels);
    inputs.categories = categoriesOf(categories);
    inputs.collapsed = QSet<QString>(collapsed.cbegin(), collapsed.cend());
    const auto model = ui::panels::channelSidebarFor(inputs);
    QCOMPARE(keys(model.items), expected);
    QCOMPARE(model.title, s(u"Studio"));
    QVERIFY(!model.home && !model.loading);
    // The header stays in the list when its category is collapsed and carries the flag, so the
    // sidebar can still offer to expand it.
    for (const SidebarItem &item : model.items) {
        if (item.isHeader)
            QCOMPARE(item.collapsed, collapsed.contains(item.category.id));
    }

    // Until the first load: the spinner; without a server: "Home".
    inputs.loaded = false;
    QVERIFY(ui::panels::channelSidebarFor(inputs).loading);
    QVERIFY(ui::panels::channelSidebarFor(inputs).items.isEmpty());
    // `loaded` is still false and the server name is still "Studio" here. The result shows that
    // having no server is decided ahead of both: the model is the home one, titled "Home".
    inputs.serverId.reset();
    const auto home = ui::panels::channelSidebarFor(inputs);
    QVERIFY(home.home);
    QCOMPARE(home.title, s(u"Home"));
}

// The server's mode decides unless it is `All`; then the channel's own mode counts, and without
// one nothing is muted. A muted channel shows no unread mark even when it is in the unread set,
// whereas `Mentions` leaves the mark visible.
void TestChannelSidebar::mutedAndUnread_data()
{
    QTest::addColumn<NotificationMode>("server");
    QTest::addColumn<std::optional<NotificationMode>>("own");
    QTest::addColumn<bool>("inUnreadSet");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("unread");
    const std::optional<NotificationMode> none;
    QTest::newRow("no modes, unread") << NotificationMode::All << none << true << false << true;
    QTest::newRow("own muted hides unread")
        << NotificationMode::All << std::optional(NotificationMode::Muted) << true << true << false;
    QTest::newRow("server muted mutes every channel") << NotificationMode::Muted << none << true << true << false;
    // The server's `Mentions` displaces the channel's `Muted` instead of being combined with it,
    // so the channel ends up not muted and its unread mark comes back.
    QTest::newRow("server mentions overrides own muted")
        << NotificationMode::Mentions << std::optional(NotificationMode::Muted) << true << false << true;
    QTest::newRow("own mentions still shows unread")
        << NotificationMode::All << std::optional(NotificationMode::Mentions) << true << false << true;
    QTest::newRow("read") << NotificationMode::All << none << false << false << false;
}

void TestChannelSidebar::mutedAndUnread()
{
    QFETCH(NotificationMode, server);
    QFETCH(std::optional<NotificationMode>, own);
    QFETCH(bool, inUnreadSet);
    QFETCH(bool, muted);
    QFETCH(bool, unread);
    ui::panels::ChannelSidebarInputs inputs;
    inputs.serverId = s(u"s1");
    inputs.loaded = true;
    inputs.channels = channelsOf({ s(u"a"), s(u"v") });
    inputs.serverMode = server;
    if (own)
        inputs.channelModes.insert(s(u"a"), *own);
    if (inUnreadSet)
        inputs.unread = { s(u"a") };
    // Selected and joined are put on different channels so that a mix-up of the two flags shows.
    // Neither channel has a category, so a and v stand at positions 0 and 1 of the flat list.
    inputs.selectedChannelId = s(u"a");
    inputs.voiceChannelId = s(u"v");
    inputs.participants.insert(
        s(u"v"), { models::VoicePresenceEntry { s(u"u1"), s(u"Ann"), {}, false, false, false, false } });
    const auto model = ui::panels::channelSidebarFor(inputs);
    const ui::panels::ChannelRowModel &row = model.items.at(0).channel;
    QCOMPARE(row.muted, muted);
    QCOMPARE(row.unread, unread);
    QVERIFY(row.selected && !row.joined);
    const ui::panels::ChannelRowModel &voice = model.items.at(1).channel;
    QVERIFY(voice.joined && !voice.selected);
    QCOMPARE(voice.participants.size(), 1);
}

// `from` and `to` index the flat list, headers included. `to` names a gap counted before the
// dragged row is taken out: for 0 to 2, a leaves the list, the target shifts from 2 to 1, and a
// lands between the header of k1 and b. The nearest header above the new place gives the category,
// and none above means no category.
void TestChannelSidebar::drops_data()
{
    QTest::addColumn<QStringList>("flat");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("moveTo"); // "-" no move, "" no category
    QTest::addColumn<QStringList>("order");
    const QStringList flat { s(u"ch-a"), s(u"cat-k1"), s(u"ch-b@k1"), s(u"ch-c@k1"), s(u"cat-k2") };
    QTest::newRow("above the first header clears the category")
        << flat << 3 << 0 << true << QString() << QStringList { s(u"c"), s(u"a"), s(u"b") };
    QTest::newRow("directly under a header moves into it")
        << flat << 0 << 2 << true << s(u"k1") << QStringList { s(u"a"), s(u"b"), s(u"c") };
    // 5 is the length of the list and so the gap at its end. Without b four rows remain, the
    // target shifts to 4, and b ends up after the header of k2.
    QTest::newRow("below the last header, which has no channels")
        << flat << 2 << 5 << true << s(u"k2") << QStringList { s(u"a"), s(u"c"), s(u"b") };
    QTest::newRow("within its category: order only")
        << flat << 3 << 2 << true << s(u"-") << QStringList { s(u"a"), s(u"c"), s(u"b") };
    QTest::newRow("reported where it was: nothing") << flat << 2 << 2 << false << s(u"-") << QStringList {};
    // Taking b out shifts the target from 3 to 2, its old place. Unlike 2 to 2 this still yields a
    // drop, with no category move and an unchanged order.
    QTest::newRow("one below: back in its place, the same order again")
        << flat << 2 << 3 << true << s(u"-") << QStringList { s(u"a"), s(u"b"), s(u"c") };
    QTest::newRow("a header is never dropped") << flat << 1 << 4 << false << s(u"-") << QStringList {};
    // In the flat list a collapsed category is a header with no channels after it. Its hidden
    // channels are absent from `order` too; `mergedOrder` covers how they get their places back.
    QTest::newRow("just below a collapsed header moves into that category") << QStringList { s(u"ch-a"), s(u"cat-k1"),
        s(u"cat-k2"), s(u"ch-d@k2") } << 0 << 2 << true << s(u"k1") << QStringList { s(u"a"), s(u"d") };
}

void TestChannelSidebar::drops()
{
    QFETCH(QStringList, flat);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, dropped);
    QFETCH(QString, moveTo);
    QFETCH(QStringList, order);
    const auto drop = ui::panels::channelDropFor(itemsOf(flat), from, to);
    QCOMPARE(drop.has_value(), dropped);
    // Rows without a drop end here, so their `moveTo` and `order` cells are not read.
    if (!drop)
        return;
    // `moveTo` is an optional within an optional. Outer empty means the category stays as it is,
    // inner empty means the channel leaves its category, and a value names the new one. The nested
    // type in the comparison keeps the last two apart.
    if (moveTo == s(u"-"))
        QVERIFY(!drop->moveTo);
    else
        QCOMPARE(drop->moveTo,
            std::optional<std::optional<QString>>(moveTo.isEmpty() ? std::nullopt : std::optional(moveTo)));
    QCOMPARE(drop->visibleOrder, order);
}

// The visible channels are dealt out again over the slots they had in the stored order, and the
// others keep theirs. In the first row a, b and c hold slots 0, 2 and 3 of a, hidden, b, c;
// filling these with c, a, b gives c, hidden, a, b.
void TestChannelSidebar::mergedOrder_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("a channel the user cannot see keeps its place")
        << QStringList { s(u"a"), s(u"hidden"), s(u"b"), s(u"c") } << QStringList { s(u"a"), s(u"b"), s(u"c") }
        << QStringList { s(u"c"), s(u"a"), s(u"b") } << QStringList { s(u"c"), s(u"hidden"), s(u"a"), s(u"b") };
    QTest::newRow("channels of a collapsed category keep theirs")
        << QStringList { s(u"a"), s(u"x"), s(u"y"), s(u"b") } << QStringList { s(u"a"), s(u"x"), s(u"y"), s(u"b") }
        << QStringList { s(u"b"), s(u"a") } << QStringList { s(u"b"), s(u"x"), s(u"y"), s(u"a") };
    // The stored order a, b is first extended by the held channel to a, b, new. The visible order
    // new, b, a then fills all three slots.
    QTest::newRow("held channels missing from the stored order come after it")
        << QStringList { s(u"a"), s(u"b") } << QStringList { s(u"a"), s(u"b"), s(u"new") }
        << QStringList { s(u"new"), s(u"b"), s(u"a") } << QStringList { s(u"new"), s(u"b"), s(u"a") };
    QTest::newRow("no stored order") << QStringList {} << QStringList { s(u"a"), s(u"b") }
                                     << QStringList { s(u"b"), s(u"a") } << QStringList { s(u"b"), s(u"a") };
}

void TestChannelSidebar::mergedOrder()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, held);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, written);
    QCOMPARE(ui::panels::mergedChannelOrder(stored, held, visible), written);
}

// The first flag brings the two create entries, and either of the other two brings Server
// Settings. With no entry left the list is empty. The header menu puts the category first and the
// list area the channel, so the order is part of what is compared.
void TestChannelSidebar::headerAndListMenus()
{
    using ui::panels::serverHeaderMenuFor;
    QCOMPARE(
        labels(serverHeaderMenuFor(true, false, false)), (QStringList { s(u"Create Category"), s(u"Create Channel") }));
    QCOMPARE(labels(serverHeaderMenuFor(false, false, true)), QStringList { s(u"Server Settings") });
    QCOMPARE(labels(serverHeaderMenuFor(true, true, false)),
        (QStringList { s(u"Create Category"), s(u"Create Channel"), s(u"Server Settings") }));
    QVERIFY(serverHeaderMenuFor(false, false, false).isEmpty());
    QCOMPARE(labels(ui::panels::listAreaMenuFor(true)), (QStringList { s(u"Create Channel"), s(u"Create Category") }));
    QVERIFY(ui::panels::listAreaMenuFor(false).isEmpty());
}

// Positions count from 0. Moving up needs a category above and moving down one below, so at
// position 2 of 3 there is "Move Up" but no "Move Down". -1 stands for a category that has left
// the list.
void TestChannelSidebar::categoryMoves_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("down");
    QTest::newRow("first of three") << 0 << 3 << false << true;
    QTest::newRow("middle") << 1 << 3 << true << true;
    QTest::newRow("last") << 2 << 3 << true << false;
    QTest::newRow("the only one") << 0 << 1 << false << false;
    QTest::newRow("no longer listed") << -1 << 3 << false << false;
}

void TestChannelSidebar::categoryMoves()
{
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(bool, up);
    QFETCH(bool, down);
    const QStringList shown = labels(ui::panels::categoryMenuFor(true, position, count));
    QCOMPARE(shown.contains(s(u"Move Up")), up);
    QCOMPARE(shown.contains(s(u"Move Down")), down);
    QCOMPARE(shown.first(), s(u"Create Channel"));
    // Counting from the end keeps this independent of how many move entries come before. Rename
    // and Delete are offered in every row, at position -1 too.
    QCOMPARE(shown.mid(shown.size() - 2), (QStringList { s(u"Rename Category"), s(u"Delete Category") }));
    QVERIFY(ui::panels::categoryMenuFor(true, position, count).last().destructive);
    QVERIFY(ui::panels::categoryMenuFor(false, position, count).isEmpty());
}

// One input object is altered from step to step, so each comparison builds on the flags set before
// it. A new step has to take the earlier settings into account or undo them, as is done with the
// refusal.
void TestChannelSidebar::channelMenus()
{
    ui::panels::ChannelMenuInputs inputs;
    const QStringList modes { s(u"Notifications"), s(u"All Messages"), s(u"@Mentions Only"), s(u"Muted") };
    QCOMPARE(labels(ui::panels::channelMenuFor(inputs)), modes);
    inputs.manageChannels = true;
    QCOMPARE(labels(ui::panels::channelMenuFor(inputs)),
        (modes + QStringList { s(u"-"), s(u"Manage"), s(u"Rename Channel"), s(u"Delete Channel") }));
    inputs.permissionsDialog = true;
    QCOMPARE(labels(ui::panels::channelMenuFor(inputs)),
        (modes + QStringList { s(u"-"), s(u"Manage"), s(u"Permissions"), s(u"Rename Channel"), s(u"Delete Channel") }));
    // A refusal keeps the entry in view with its reason; the others stay choosable.
    inputs.permissionsRefusal = s(u"You need Manage Channels or Manage Roles in this channel.");
    for (const SidebarMenuEntry &entry : ui::panels::channelMenuFor(inputs)) {
        if (entry.action)
            QCOMPARE(
                entry.refusal, entry.label == s(u"Permissions") ? inputs.permissionsRefusal : std::optional<QString>());
    }
    inputs.permissionsRefusal.reset();

    // Voice channels: "All", no "@Mentions Only".
    inputs.type = models::ChannelType::Voice;
    inputs.manageChannels = false;
    // `permissionsDialog` is still true at this point, yet no Permissions entry is expected:
    // without `manageChannels` the whole management part goes, divider included.
    QCOMPARE(labels(ui::panels::channelMenuFor(inputs)), (QStringList { s(u"Notifications"), s(u"All"), s(u"Muted") }));

    // The check sits on the own mode; a server mode other than "all" makes every mode inert.
    inputs.type = models::ChannelType::Text;
    inputs.mode = NotificationMode::Muted;
    for (NotificationMode server : { NotificationMode::All, NotificationMode::Mentions }) {
        inputs.serverMode = server;
        QStringList checked;
        // The check mark stays on the channel's own `Muted` even while the server's mode is the
        // one in force. `manageChannels` is still false, so the entries with an action are the
        // notification modes, which is why the loop can ask for the override flag on all of them.
        for (const SidebarMenuEntry &entry : ui::panels::channelMenuFor(inputs)) {
            if (entry.icon == ui::kit::NavGlyph::Check)
                checked.append(entry.label);
            if (entry.action)
                QCOMPARE(entry.serverOverride, server != NotificationMode::All);
        }
        QCOMPARE(checked, QStringList { s(u"Muted") });
    }
}

// A result means that a write is worth sending. The same name, an empty text and no text at all
// give `nullopt`, so a caller needs one test for the three.
void TestChannelSidebar::namesWorthWriting()
{
    using ui::panels::changedName;
    QCOMPARE(changedName(s(u"news"), s(u"general")), std::optional(s(u"news")));
    QCOMPARE(changedName(s(u"general"), s(u"general")), std::nullopt);
    QCOMPARE(changedName(QString(), s(u"general")), std::nullopt);
    QCOMPARE(changedName(std::nullopt, s(u"general")), std::nullopt);
}

void TestChannelSidebar::dragMovesAndWritesTheOrder()
{
    ScreenFixture f;
    f.signIn();
    openServer(f,
        { channelRow(s(u"a")), channelRow(s(u"b"), s(u"text"), s(u"k1")), channelRow(s(u"c"), s(u"text"), s(u"k1")) },
        { s(u"k1") });
    auto *sidebar = sidebarWith(f, 4); // a, K1, b, c
    QVERIFY(sidebar);
    auto &channels = f.backend->servers().channelsProvider;

    // Dropped where it was: nothing is written.
    dragBy(sidebar->channelItem(s(u"c")), 4);
    f.settle();
    QCOMPARE(writes(f, s(u"servers")).size(), 0);
    QCOMPARE(writes(f, s(u"channels")).size(), 0);

    // Above the first header: no category, and the order is written at once.
    // The backend answers the reloads after it with the drop.
    serveServer(f, { channelRow(s(u"c")), channelRow(s(u"a")), channelRow(s(u"b"), s(u"text"), s(u"k1")) },
        { s(u"k1") }, s(u"me"));
    // Far enough up to carry c over b, the header and a to the top of the list.
    dragBy(sidebar->channelItem(s(u"c")), -4 * ui::panels::ChannelItem::kRowHeight);
    QList<supabase::HttpRequest> order = writes(f, s(u"servers"));
    QCOMPARE(order.size(), 1);
    QCOMPARE(bodyOf(order.last()).value(s(u"channel_order")).toArray(), QJsonArray({ s(u"c"), s(u"a"), s(u"b") }));
    // A drop into another category takes two writes to two tables: the order goes to the server
    // row, the category to the channel row.
    const QList<supabase::HttpRequest> moved = writes(f, s(u"channels"));
    QCOMPARE(moved.size(), 1);
    QVERIFY(moved.last().url.query().contains(s(u"id=eq.c")));
    // `isNull()` is false for an absent key, so the body has to hold an explicit null; that is
    // what removes the category.
    QVERIFY(bodyOf(moved.last()).value(s(u"category_id")).isNull());
    QTRY_VERIFY(!channels.read().isEmpty() && !channels.read().at(0).categoryId && channels.read().at(0).id == s(u"c"));
    QTRY_COMPARE(keys(sidebar->model().items), (QStringList { s(u"ch-c"), s(u"ch-a"), s(u"cat-k1"), s(u"ch-b") }));

    // Directly under the header: into its category, once the reloads after
    // the first drop are in (they would move the rows under the pointer).
    f.settle();
    QCOMPARE(keys(sidebar->model().items), (QStringList { s(u"ch-c"), s(u"ch-a"), s(u"cat-k1"), s(u"ch-b") }));
    // a stands right above the header. One row height plus half a header and 4 pixels puts it
    // under the header and ahead of b; a longer drag could pass b and change the order as well.
    dragBy(sidebar->channelItem(s(u"a")),
        ui::panels::ChannelItem::kRowHeight + ui::panels::CategoryHeader::kHeight / 2 + 4);
    QTRY_COMPARE(writes(f, s(u"channels")).size(), 2);
    QCOMPARE(bodyOf(writes(f, s(u"channels")).last()).value(s(u"category_id")).toString(), s(u"k1"));
    // a is second before and after this drop, so the expected order equals that of the first one.
    // What tells the second drop apart is the `category_id` checked above.
    QCOMPARE(bodyOf(writes(f, s(u"servers")).last()).value(s(u"channel_order")).toArray(),
        QJsonArray({ s(u"c"), s(u"a"), s(u"b") }));
    // The scripted rows still have a without a category, so this list comes from the application's
    // own update and not from a reload.
    QTRY_COMPARE(keys(sidebar->model().items), (QStringList { s(u"ch-c"), s(u"cat-k1"), s(u"ch-a"), s(u"ch-b") }));
    QVERIFY(f.errors.isEmpty());
}

// With the owner "other" and no scripted roles, the signed-in user lacks the right to manage
// channels. The test goes through the ways of changing the order or opening a management menu and
// expects no write from them.
void TestChannelSidebar::withoutManageChannelsNothingMoves()
{
    ScreenFixture f;
    f.signIn();
    openServer(f, { channelRow(s(u"a")), channelRow(s(u"b"), s(u"text"), s(u"k1")) }, { s(u"k1") }, s(u"other"));
    auto *sidebar = sidebarWith(f, 3);
    QVERIFY(sidebar);
    QVERIFY(!sidebar->model().manageChannels);
    dragBy(sidebar->channelItem(s(u"b")), -2 * ui::panels::ChannelItem::kRowHeight);
    f.settle();
    QVERIFY(!sidebar->column()->isDragging());
    QCOMPARE(writes(f, s(u"servers")).size() + writes(f, s(u"channels")).size(), 0);
    QVERIFY(!sidebar->categoryHeader(s(u"k1"))->addButton()->isVisible());
    WindowInput input(sidebar);

    // No menu from the header, the list's empty space or a category; a
    // channel offers its notification modes only.
    for (QWidget *target :
        { sidebar->header(), sidebar->column()->widget(), static_cast<QWidget *>(sidebar->categoryHeader(s(u"k1"))) }) {
        // The list widget is clicked at y = 300, in the empty space beneath its three rows; at 10
        // the click would hit channel a and open that channel's menu.
        input.click(
            WindowInput::at(target, QPoint(30, target == sidebar->column()->widget() ? 300 : 10)), Qt::RightButton);
        f.settle();
        QVERIFY2(!QApplication::activePopupWidget(), qPrintable(target->objectName()));
    }
    QMenu *menu = openMenuOn(input, sidebar->channelItem(s(u"a")));
    QVERIFY(menu);
    QVERIFY(menu->findChild<QWidget *>(s(u"contextMenu.item:Muted")));
    QVERIFY(!menu->findChild<QWidget *>(s(u"contextMenu.item:Rename Channel")));
    closeMenu(menu);

    // A drop that arrives after the permission went changes nothing.
    auto items = sidebar->model().items;
    // Calls the drop handler directly, with b going from index 2 to the top. The drag is already
    // blocked in the widget, so this is the way to reach the handler's own permission check.
    ui::dashboard::dropChannel(panelDeps(f), items, 2, 0);
    f.settle();
    QCOMPARE(writes(f, s(u"servers")).size() + writes(f, s(u"channels")).size(), 0);
}

void TestChannelSidebar::headersCollapseAndAddChannels()
{
    ScreenFixture f;
    f.signIn();
    openServer(f, { channelRow(s(u"a")), channelRow(s(u"b"), s(u"text"), s(u"k1")) }, { s(u"k1") });
    auto *sidebar = sidebarWith(f, 3);
    QVERIFY(sidebar);
    auto *header = sidebar->categoryHeader(s(u"k1"));
    QVERIFY(header->addButton()->isVisible());
    WindowInput input(sidebar);
    input.click(WindowInput::at(header, QPoint(40, 20)));
    QTRY_COMPARE(keys(sidebar->model().items), (QStringList { s(u"ch-a"), s(u"cat-k1") }));
    QVERIFY(header->isCollapsed());
    // The header widget has to survive the rebuild of the rows: the pointer is used again for the
    // next click and for the "+" button.
    QCOMPARE(sidebar->categoryHeader(s(u"k1")), header);
    input.click(WindowInput::at(header, QPoint(40, 20)));
    QTRY_COMPARE(keys(sidebar->model().items), (QStringList { s(u"ch-a"), s(u"cat-k1"), s(u"ch-b") }));

    // The "+" opens Create Channel for the category: blanks create nothing,
    // a name is created trimmed, as voice, in the category.
    f.transport->on(
        "POST", s(u"/rest/v1/channels"), 201, body(QJsonArray { channelRow(s(u"n"), s(u"voice"), s(u"k1")) }));
    // Fills in and submits the dialog once. The lambda returns nothing because QVERIFY leaves the
    // enclosing function, here the lambda, with a bare `return`.
    auto create = [&](const QString &name, bool voice) {
        input.click(header->addButton());
        ui::kit::Modal *modal = nullptr;
        QVERIFY(waitUntil([&] { return (modal = f.screen->overlays().top()) != nullptr; }));
        input.click(modal->findChild<QLineEdit *>(s(u"createChannel.field")));
        input.type(name);
        if (voice)
            input.click(modal->findChild<QAbstractButton *>(s(u"createChannel.voice")));
        input.click(modal->findChild<QAbstractButton *>(s(u"createChannel.submit")));
        // The dialog closes for blanks as well, so its closing does not show whether a channel was
        // created. The settle and the request count after the call do.
        QVERIFY(waitUntil([&] { return f.screen->overlays().top() == nullptr; }));
    };
    create(s(u"   "), false);
    f.settle();
    QCOMPARE(f.transport->count("POST", s(u"/rest/v1/channels")), 0);
    create(s(u"  news "), true);
    QTRY_COMPARE(f.transport->count("POST", s(u"/rest/v1/channels")), 1);
    for (const auto &request : f.transport->requests()) {
        if (request.method != "POST" || !request.url.path().endsWith(s(u"/rest/v1/channels")))
            continue;
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(sent.value(s(u"name")).toString(), s(u"news"));
        QCOMPARE(sent.value(s(u"type")).toString(), s(u"voice"));
        QCOMPARE(sent.value(s(u"category_id")).toString(), s(u"k1"));
    }
    QTRY_VERIFY(!writes(f, s(u"servers")).isEmpty());
    // `n` is the id from the scripted reply to the creation, not the typed name. It is added
    // behind a and b, so the order can be written just after that reply is in.
    QCOMPARE(bodyOf(writes(f, s(u"servers")).last()).value(s(u"channel_order")).toArray(),
        QJsonArray({ s(u"a"), s(u"b"), s(u"n") }));
}

void TestChannelSidebar::voiceTaps()
{
    ScreenFixture f;
    f.signIn();
    openServer(f, { channelRow(s(u"general")), channelRow(s(u"voice-1"), s(u"voice")) }, {});
    auto *sidebar = sidebarWith(f, 2);
    QVERIFY(sidebar);
    auto &selected = f.backend->servers().selectedChannelIdProvider;
    // Waiting for the automatic choice gives the later comparison its meaning: the tap on the
    // voice channel has to leave `general` selected.
    QTRY_COMPARE(selected.read(), std::optional(s(u"general")));
    // Collects the bodies of the token requests from the record anew on each call, so the same
    // lambda serves the wait for the first join and the final check that there was no second.
    const auto tokenRequests = [&f] {
        QList<QJsonObject> out;
        for (const auto &request : f.transport->requests()) {
            if (request.url.path().endsWith(s(u"/functions/v1/livekit-token")))
                out.append(QJsonDocument::fromJson(request.body).object());
        }
        return out;
    };

    // Not joined: a tap joins and opens nothing.
    WindowInput input(sidebar);
    input.click(WindowInput::at(sidebar->channelItem(s(u"voice-1")), QPoint(40, 10)));
    QTRY_COMPARE(tokenRequests().size(), 1);
    const QJsonObject token = tokenRequests().constFirst();
    QCOMPARE(token.value(s(u"roomName")).toString(), s(u"voice-1"));
    QCOMPARE(token.value(s(u"userId")).toString(), s(u"me"));
    QCOMPARE(token.value(s(u"displayName")).toString(), s(u"me"));
    QCOMPARE(selected.read(), std::optional(s(u"general")));

    // The fake backend gives no media token, so the join ends by itself.
    auto &voice = f.backend->voice();
    // The service, the channel id and the connection state must all be back to rest. The next step
    // sets the channel id by hand, and a join still winding down could overwrite it.
    QVERIFY(waitUntil([&] {
        return !voice.voiceServiceProvider.get().channelId() && !voice.voiceChannelIdProvider.read()
            && voice.voiceConnectionStateProvider.read() == providers::VoiceConnectionState::Disconnected;
    }));
    f.settle();

    // In the room: a tap opens the channel.
    voice.voiceChannelIdProvider.set(s(u"voice-1"));
    QTRY_VERIFY(sidebar->channelItem(s(u"voice-1"))->model().joined);
    input.click(WindowInput::at(sidebar->channelItem(s(u"voice-1")), QPoint(40, 10)));
    QCOMPARE(selected.read(), std::optional(s(u"voice-1")));
    f.settle();
    // Still one request, so the tap inside the room opened the channel without joining a second
    // time.
    QCOMPARE(tokenRequests().size(), 1);
}

void TestChannelSidebar::voiceTapWithoutConnectSaysSo()
{
    ScreenFixture f;
    f.signIn();
    openServer(f, { channelRow(s(u"general")), channelRow(s(u"voice-1"), s(u"voice")) }, {}, s(u"other"));
    auto *sidebar = sidebarWith(f, 2);
    QVERIFY(sidebar);
    // Created before the tap, because the refusal is read from this host. It is declared after
    // `f`, so it is destroyed before the screen it was given.
    ui::kit::SnackBarHost snacks(f.screen.get(), *f.theme, std::chrono::seconds(30));
    WindowInput input(sidebar);
    input.click(WindowInput::at(sidebar->channelItem(s(u"voice-1")), QPoint(40, 10)));
    QTRY_COMPARE(snacks.currentText(), s(u"You do not have permission to connect to this channel"));
    f.settle();
    // The refusal has to come before any token is requested; the settle above gives a late request
    // time to appear in the record.
    QCOMPARE(f.transport->count("POST", s(u"/functions/v1/livekit-token")), 0);
    QVERIFY(f.backend->servers().selectedChannelIdProvider.read() != std::optional(s(u"voice-1")));
}

void TestChannelSidebar::permissionsEntryOpensTheChannelsOverrides()
{
    ScreenFixture f;
    f.signIn();
    openServer(f, { channelRow(s(u"general")), channelRow(s(u"lounge"), s(u"voice")) }, {});
    auto *sidebar = sidebarWith(f, 2);
    QVERIFY(sidebar);
    WindowInput input(sidebar);
    QMenu *menu = openMenuOn(input, sidebar->channelItem(s(u"lounge")));
    QVERIFY(menu);
    input.click(menu->findChild<QWidget *>(s(u"contextMenu.item:Permissions")));
    ui::kit::Modal *modal = nullptr;
    QVERIFY(waitUntil([&] { return (modal = f.screen->overlays().top()) != nullptr; }));
    QCOMPARE(modal->objectName(), s(u"channelPermissions.modal"));
    // Voice channels are written with "#" too; a wide window gets the card.
    QCOMPARE(modal->findChild<QLabel *>(s(u"channelPermissions.title"))->toolTip(), s(u"Permissions — #lounge"));
    QCOMPARE(modal->content()->size(), QSize(600, 500));
    // The channel id in the query shows that the dialog works on the channel that was clicked. At
    // least one load is asked for, as a repeated load does no harm here.
    QTRY_VERIFY(
        f.transport->count("GET", s(u"/rest/v1/channel_permission_overrides?select=*&channel_id=eq.lounge")) > 0);
    f.settle();
}

void TestChannelSidebar::permissionsEntryTellsWhyTheServerRefuses()
{
    ScreenFixture f;
    f.signIn();
    // "me" manages channels through "mod", whose override in #general denies
    // it there: the server refuses that channel's overrides, not the others'.
    auto role = [](const QString &id, qint64 mask, bool isDefault) {
        return QJsonObject { { s(u"id"), id }, { s(u"server_id"), s(u"s1") }, { s(u"name"), id },
            { s(u"color"), QJsonValue::Null }, { s(u"permissions"), mask }, { s(u"is_default"), isDefault },
            { s(u"created_at"), s(u"2026-01-01T00:00:00Z") } };
    };
    // Across the server the two roles give 129 | 3 = 131. In `general` the override denies 2,
    // which leaves 131 & ~2 = 129, the mask awaited below. `random` has no override and keeps 131.
    // The owner is "boss", so ownership does not lift these limits.
    f.transport->always("GET", s(u"/rest/v1/server_roles?select=*&server_id=eq.s1"), 200,
        body(QJsonArray { role(s(u"everyone"), 129, true), role(s(u"mod"), 3, false) }));
    f.transport->always("GET", s(u"/rest/v1/server_members?select="), 200,
        body(QJsonArray { QJsonObject { { s(u"id"), s(u"m-me") }, { s(u"server_id"), s(u"s1") },
            { s(u"user_id"), s(u"me") }, { s(u"users"), userRow(s(u"me"), s(u"me")) } } }));
    f.transport->always("GET", s(u"/rest/v1/member_roles?select="), 200,
        body(QJsonArray { QJsonObject { { s(u"member_id"), s(u"m-me") }, { s(u"role_id"), s(u"mod") },
            { s(u"server_members"), QJsonObject { { s(u"server_id"), s(u"s1") } } } } }));
    f.transport->always("GET", s(u"/rest/v1/channel_permission_overrides?select=*&channel_id=eq.general"), 200,
        body(QJsonArray { QJsonObject { { s(u"channel_id"), s(u"general") }, { s(u"role_id"), s(u"mod") },
            { s(u"allow"), 0 }, { s(u"deny"), 2 } } }));
    openServer(f, { channelRow(s(u"general")), channelRow(s(u"random")) }, {}, s(u"boss"));
    auto *sidebar = sidebarWith(f, 2);
    QVERIFY(sidebar);
    auto &permissions = f.backend->permissions();
    // The menu depends on both values: the server-wide right brings the management entries, the
    // channel's mask the refusal. Opening it before the roles and overrides are loaded would test
    // a different state.
    QTRY_VERIFY(permissions.hasPermissionProvider(models::Permission::ManageChannels).read());
    QTRY_COMPARE(permissions.channelMaskProvider(s(u"general")).read(), qint64(129));
    WindowInput input(sidebar);

    input.click(WindowInput::at(sidebar->channelItem(s(u"general")), QPoint(30, 10)), Qt::RightButton);
    QMenu *menu = nullptr;
    QVERIFY(waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }));
    auto *refused = menu->findChild<QWidget *>(s(u"contextMenu.item:Permissions"));
    QVERIFY(refused);
    // The reason is the tool tip of an `OverrideMenuRow` inside the entry. Finding none under
    // Rename Channel shows that the refusal applies to the permissions entry and not to the whole
    // management part.
    auto *row = refused->findChild<ui::panels::OverrideMenuRow *>();
    QVERIFY(row);
    QCOMPARE(row->toolTip(), s(u"You need Manage Channels or Manage Roles in this channel."));
    QVERIFY(
        menu->findChild<QWidget *>(s(u"contextMenu.item:Rename Channel"))->findChild<ui::panels::OverrideMenuRow *>()
        == nullptr);
    // With this variable set to a folder, a picture of the open menu is saved there; unset or
    // empty, the step is skipped. It has to come before the click, while the menu is in view.
    const QString folder = qEnvironmentVariable("QUENLI_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        menu->grab().save(folder + s(u"/channel_menu_refused.png"));
    // A click on the refused entry must open no dialog. The menu may stay open after it, so it is
    // closed before the overlays are checked.
    input.click(refused);
    f.settle();
    closeMenu(menu);
    QCOMPARE(f.screen->overlays().top(), nullptr);

    input.click(WindowInput::at(sidebar->channelItem(s(u"random")), QPoint(30, 10)), Qt::RightButton);
    QVERIFY(waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }));
    // The counterpart in a channel without an override: the same entry has no reason row and opens
    // the dialog, so the refusal hangs on the channel and not on the server.
    auto *open = menu->findChild<QWidget *>(s(u"contextMenu.item:Permissions"));
    QVERIFY(open && open->findChild<ui::panels::OverrideMenuRow *>() == nullptr);
    input.click(open);
    ui::kit::Modal *modal = nullptr;
    QVERIFY(waitUntil([&] { return (modal = f.screen->overlays().top()) != nullptr; }));
    QCOMPARE(modal->objectName(), s(u"channelPermissions.modal"));
    f.settle();
}

// Deletes the selected channel through its menu, first cancelling and then confirming, and records
// the order of two events: the selection clears, then the request goes out.
void TestChannelSidebar::deletingTheOpenChannelClearsTheSelectionFirst()
{
    ScreenFixture f;
    f.signIn();
    openServer(f, { channelRow(s(u"general")), channelRow(s(u"random")) }, {});
    auto *sidebar = sidebarWith(f, 2);
    QVERIFY(sidebar);
    auto &selected = f.backend->servers().selectedChannelIdProvider;
    selected.set(s(u"random"));
    QTRY_VERIFY(sidebar->channelItem(s(u"random"))->model().selected);
    f.transport->on(
        "DELETE", s(u"/rest/v1/channels"), 200, body(QJsonArray { QJsonObject { { s(u"id"), s(u"random") } } }));
    // When the selection clears, no delete has been sent yet.
    int deletesWhenCleared = -1;
    QObject context;
    state::listen(&context, selected, [&](const std::optional<QString> &, const std::optional<QString> &next) {
        if (!next && deletesWhenCleared < 0)
            deletesWhenCleared = f.transport->count("DELETE", s(u"/rest/v1/channels"));
    });

    WindowInput input(sidebar);
    auto confirmDelete = [&](bool confirm) {
        QMenu *menu = openMenuOn(input, sidebar->channelItem(s(u"random")));
        QVERIFY(menu);
        input.click(menu->findChild<QWidget *>(s(u"contextMenu.item:Delete Channel")));
        ui::kit::Modal *modal = nullptr;
        QVERIFY(waitUntil([&] { return (modal = f.screen->overlays().top()) != nullptr; }));
        QVERIFY(modal->findChild<QWidget *>(s(u"deleteChannel.text")));
        input.click(
            modal->findChild<QAbstractButton *>(confirm ? s(u"deleteChannel.confirm") : s(u"deleteChannel.cancel")));
        QVERIFY(waitUntil([&] { return f.screen->overlays().top() == nullptr; }));
    };
    confirmDelete(false);
    f.settle();
    // Cancelling keeps the selection too; clearing it as soon as the dialog opened would fail
    // here.
    QCOMPARE(selected.read(), std::optional(s(u"random")));
    QCOMPARE(f.transport->count("DELETE", s(u"/rest/v1/channels")), 0);

    confirmDelete(true);
    QTRY_COMPARE(f.transport->count("DELETE", s(u"/rest/v1/channels")), 1);
    QCOMPARE(deletesWhenCleared, 0);
    QTRY_COMPARE(keys(sidebar->model().items), QStringList { s(u"ch-general") });
}

void TestChannelSidebar::serverOverrideRowsAreInert()
{
    ScreenFixture f;
    f.signIn();
    f.transport->always("GET", s(u"/rest/v1/server_notification_settings"), 200,
        body(QJsonArray {
            QJsonObject { { s(u"server_id"), s(u"s1") }, { s(u"user_id"), s(u"me") }, { s(u"mode"), s(u"muted") } } }));
    openServer(f, { channelRow(s(u"general")) }, {});
    auto *sidebar = sidebarWith(f, 1);
    QVERIFY(sidebar);
    // Waits until the server's mode has arrived. A menu opened earlier would be built without it,
    // and its rows would still react.
    QTRY_VERIFY(sidebar->channelItem(s(u"general"))->model().muted);
    WindowInput input(sidebar);
    QMenu *menu = openMenuOn(input, sidebar->channelItem(s(u"general")));
    QVERIFY(menu);
    auto *row = menu->findChild<QWidget *>(s(u"contextMenu.item:All Messages"));
    QVERIFY(row && row->findChild<ui::panels::OverrideMenuRow *>());
    const QString folder = qEnvironmentVariable("QUENLI_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        menu->grab().save(folder + s(u"/channel_menu_override.png"));
    input.click(row);
    f.settle();
    closeMenu(menu);
    // "All Messages" is stored by removing the channel's entry and the other modes by posting one,
    // so both kinds of request have to be absent.
    QCOMPARE(f.transport->count("POST", s(u"/rest/v1/channel_notification_settings")), 0);
    QCOMPARE(f.transport->count("DELETE", s(u"/rest/v1/channel_notification_settings")), 0);
}

// Builds the sidebar from a hand-made model without opening the screen; the fixture supplies the
// theme. Afterwards single pixels of the drawn rows are compared with the theme's colours.
void TestChannelSidebar::rowsPaintTheirMarks()
{
    ScreenFixture f;
    auto *home = new ui::panels::HomeSidebar(*f.theme, {});
    ui::panels::ChannelSidebar sidebar(*f.theme, {}, home);
    ui::panels::ChannelSidebarInputs inputs;
    inputs.serverId = s(u"s1");
    inputs.serverName = s(u"Quenli Lounge");
    inputs.loaded = true;
    inputs.channels = channelsOf({ s(u"welcome"), s(u"general@k1"), s(u"random@k1"), s(u"memes@k1"),
        s(u"voice-lounge@k2"), s(u"voice-music@k2"), s(u"archive@k3") });
    // Indexes 4 and 5 are the two voice channels in the list above. Their ids have to start with
    // "v" to get the voice type, so the shown names are set separately.
    inputs.channels[4].name = s(u"Lounge");
    inputs.channels[5].name = s(u"Music");
    inputs.categories = { { s(u"k1"), s(u"s1"), s(u"Text Channels"), {} }, { s(u"k2"), s(u"s1"), s(u"Voice"), {} },
        { s(u"k3"), s(u"s1"), s(u"Old Stuff"), {} } };
    inputs.collapsed = { s(u"k3") };
    // `memes` is both unread and muted, which makes it the row where muting has to win over the
    // mark.
    inputs.unread = { s(u"random"), s(u"memes") };
    inputs.channelModes.insert(s(u"memes"), NotificationMode::Muted);
    inputs.selectedChannelId = s(u"general");
    inputs.voiceChannelId = s(u"voice-lounge");
    inputs.participants.insert(s(u"voice-lounge"),
        { models::VoicePresenceEntry { s(u"u1"), s(u"alice"), {}, false, false, false, false },
            models::VoicePresenceEntry { s(u"u2"), s(u"bob"), {}, true, false, false, false } });
    inputs.manageChannels = true;
    sidebar.setModel(ui::panels::channelSidebarFor(inputs));
    // As the application's root frame gives every window.
    sidebar.setPalette(f.theme->current().palette());
    sidebar.resize(240, 560);
    sidebar.show();
    f.settle();

    const auto &theme = f.theme->current();
    auto *random = sidebar.channelItem(s(u"random"));
    auto *memes = sidebar.channelItem(s(u"memes"));
    auto *lounge = sidebar.channelItem(s(u"voice-lounge"));
    QVERIFY(random->model().unread && memes->model().muted && !memes->model().unread);
    // The unread dot at the row's end; none on the muted row.
    const QImage randomRow = random->grab().toImage();
    // The middle of the dot lies 8 + 12 = 20 pixels in from the right edge, halfway down the row.
    // `grab()` gives physical pixels, so the point is scaled by the device pixel ratio before a
    // colour is read.
    const QPoint dot(random->width() - 8 - 12, ui::panels::ChannelItem::kRowHeight / 2);
    QCOMPARE(randomRow.pixelColor(dot * randomRow.devicePixelRatio()).rgb(), theme.extension.accent.rgb());
    const QImage memesRow = memes->grab().toImage();
    QVERIFY(memesRow.pixelColor(dot * memesRow.devicePixelRatio()).rgb() != theme.extension.accent.rgb());
    // The voice room grows by its participants.
    QCOMPARE(lounge->height(), ui::panels::ChannelItem::kRowHeight + 2 * ui::panels::ChannelItem::kParticipantHeight);
    QVERIFY(sidebar.categoryHeader(s(u"k3"))->isCollapsed());
    // `archive` belongs to the collapsed k3, for which no row exists at all: the lookup gives null
    // and not a hidden widget.
    QVERIFY(!sidebar.channelItem(s(u"archive")));

    const QString folder = qEnvironmentVariable("QUENLI_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        sidebar.grab().save(folder + s(u"/channel_sidebar.png"));
}

void TestChannelSidebar::categoryMenuMovesAndRenames()
{
    ScreenFixture f;
    f.signIn();
    openServer(f, { channelRow(s(u"a"), s(u"text"), s(u"k1")) }, { s(u"k1"), s(u"k2") });
    auto *sidebar = sidebarWith(f, 3); // K1, a, K2
    QVERIFY(sidebar);
    WindowInput input(sidebar);
    // Opens the category's menu and clicks one entry. It returns once the popup is gone, so that
    // the clicks that follow reach the dialog and not the menu.
    auto choose = [&](const QString &category, const QString &entry) {
        QMenu *menu = openMenuOn(input, sidebar->categoryHeader(category), QPoint(30, 20));
        QVERIFY(menu);
        QWidget *row = menu->findChild<QWidget *>(s(u"contextMenu.item:") + entry);
        QVERIFY2(row, qPrintable(entry));
        input.click(row);
        waitUntil([] { return QApplication::activePopupWidget() == nullptr; });
    };
    auto rename = [&](const QString &text) {
        choose(s(u"k1"), s(u"Rename Category"));
        ui::kit::Modal *modal = nullptr;
        QVERIFY(waitUntil([&] { return (modal = f.screen->overlays().top()) != nullptr; }));
        auto *field = modal->findChild<QLineEdit *>(s(u"renameCategory.field"));
        // The field starts with the current name. That ties the calls to their order: after the
        // rename to "Lobby" another call would fail here, because it expects "k1".
        QCOMPARE(field->text(), s(u"k1"));
        input.click(field);
        // Selects the old name so that the typed text replaces it instead of being added to it.
        input.key(Qt::Key_A, Qt::ControlModifier);
        input.type(text);
        input.click(modal->findChild<QAbstractButton *>(s(u"renameCategory.submit")));
        QVERIFY(waitUntil([&] { return f.screen->overlays().top() == nullptr; }));
        f.settle();
    };

    // The first category moves down only; Move Down swaps the two.
    choose(s(u"k1"), s(u"Move Down"));
    QTRY_COMPARE(writes(f, s(u"servers")).size(), 1);
    QCOMPARE(bodyOf(writes(f, s(u"servers")).last()).value(s(u"category_order")).toArray(),
        QJsonArray({ s(u"k2"), s(u"k1") }));
    // The channel a moves along with its category: the two headers swap, and a still follows k1.
    QTRY_COMPARE(keys(sidebar->model().items), (QStringList { s(u"cat-k2"), s(u"cat-k1"), s(u"ch-a") }));

    // The same name or blanks write nothing; a new one is written trimmed.
    rename(s(u"k1"));
    rename(s(u"   "));
    QCOMPARE(writes(f, s(u"channel_categories")).size(), 0);
    f.transport->always(
        "PATCH", s(u"/rest/v1/channel_categories"), 200, body(QJsonArray { QJsonObject { { s(u"id"), s(u"k1") } } }));
    rename(s(u"  Lobby "));
    QTRY_COMPARE(writes(f, s(u"channel_categories")).size(), 1);
    QCOMPARE(bodyOf(writes(f, s(u"channel_categories")).last()).value(s(u"name")).toString(), s(u"Lobby"));
    QTRY_COMPARE(sidebar->categoryHeader(s(u"k1"))->category().name, s(u"Lobby"));

    // A channel's own mode: "Muted" is stored, "All Messages" removes the entry.
    f.transport->always("POST", s(u"/rest/v1/channel_notification_settings"), 201, "[]");
    f.transport->always("DELETE", s(u"/rest/v1/channel_notification_settings"), 200, "[]");
    QMenu *menu = openMenuOn(input, sidebar->channelItem(s(u"a")));
    QVERIFY(menu);
    input.click(menu->findChild<QWidget *>(s(u"contextMenu.item:Muted")));
    QTRY_VERIFY(sidebar->channelItem(s(u"a"))->model().muted);
    QCOMPARE(f.transport->count("POST", s(u"/rest/v1/channel_notification_settings")), 1);
    // The first menu has to be gone before the next right-click, or `openMenuOn` could pick it up
    // as the new one.
    waitUntil([] { return QApplication::activePopupWidget() == nullptr; });
    f.settle();
    menu = openMenuOn(input, sidebar->channelItem(s(u"a")));
    QVERIFY(menu);
    input.click(menu->findChild<QWidget *>(s(u"contextMenu.item:All Messages")));
    QTRY_VERIFY(!sidebar->channelItem(s(u"a"))->model().muted);
    QCOMPARE(f.transport->count("DELETE", s(u"/rest/v1/channel_notification_settings")), 1);
}

void TestChannelSidebar::openingAChannelClosesTheDrawer()
{
    ScreenFixture f;
    f.signIn();
    // At 700 pixels wide the sidebar sits in a drawer, which the test has to open before it can
    // click on a row.
    openServer(f, { channelRow(s(u"general")), channelRow(s(u"random")), channelRow(s(u"voice-1"), s(u"voice")) }, {},
        s(u"me"), QSize(700, 600));
    auto &screen = *f.screen;
    screen.drawers().openSidebar();
    QTRY_COMPARE(screen.drawers().sidebar(), 1.0);
    auto *sidebar = sidebarWith(f, 3);
    QVERIFY(sidebar);
    // Joining a voice channel opens nothing, so the drawer stays.
    WindowInput input(sidebar);
    input.click(WindowInput::at(sidebar->channelItem(s(u"voice-1")), QPoint(40, 10)));
    // Gives a wrongly started closing time to show; right after the click the value would still be
    // 1.0 in either case.
    f.settle();
    QCOMPARE(screen.drawers().sidebar(), 1.0);
    input.click(WindowInput::at(sidebar->channelItem(s(u"random")), QPoint(40, 10)));
    QCOMPARE(f.backend->servers().selectedChannelIdProvider.read(), std::optional(s(u"random")));
    // The drawer slides shut, so the end value is awaited, while the selection above is compared
    // without waiting because the click sets it directly.
    QTRY_COMPARE(screen.drawers().sidebar(), 0.0);
}
