#include "tst_server_holders.h"

#include "core/errors.h"
#include "holders_fixture.h"
#include "state/verbs.h"
#include "support/fake_realtime_server.h"
#include "utils/friendly_error.h"

#include <QPointer>
#include <QTest>

#include <algorithm>

using namespace quenli;
using namespace quenli::testing;
using models::Permission;

namespace {

const QString kPatchServerS1 = QStringLiteral("/rest/v1/servers?select=id&id=eq.s1");

QJsonArray serverList(const QStringList &ids)
{
    QJsonArray rows;
    for (const QString &id : ids)
        rows.append(serverRow(id));
    return rows;
}

/// The last request of `method` on `path`.
std::optional<supabase::HttpRequest> lastRequest(HoldersFixture &t, const QByteArray &method, const QString &path)
{
    const auto &requests = t.f.transport.requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
        if (it->method == method && targetOf(*it).contains(path))
            return *it;
    }
    return std::nullopt;
}

QStringList stringList(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list.append(item.toString());
    return list;
}

} // namespace

void TestServerHolders::serverListFollowsTheUsersOrder()
{
    HoldersFixture t;
    // The backend answers in its own order; an id without a row is skipped.
    t.loadServers({ s(u"B"), s(u"gone"), s(u"A") }, serverList({ s(u"A"), s(u"B") }));
    QCOMPARE(idsOf(t.servers->serversProvider.read()), (QStringList { s(u"B"), s(u"A") }));

    t.servers->selectedServerIdProvider.set(s(u"A"));
    QCOMPARE(t.servers->selectedServerProvider.read()->id, s(u"A"));
    t.servers->selectedServerIdProvider.set(s(u"elsewhere"));
    QVERIFY(!t.servers->selectedServerProvider.read());
    QCOMPARE(t.servers->selectedServerIdProvider.read(), std::optional<QString>(s(u"elsewhere")));

    // An empty order needs no second request.
    t.scriptServerList({}, {});
    runTask(t.servers->serversProvider.get().refresh());
    QVERIFY(t.servers->serversProvider.read().isEmpty());
    QVERIFY(t.settled());
}

void TestServerHolders::serverReorderPublishesBeforeTheWrite()
{
    HoldersFixture t;
    const QStringList abcd { s(u"A"), s(u"B"), s(u"C"), s(u"D") };
    t.loadServers(abcd, serverList(abcd));
    auto &servers = t.servers->serversProvider;
    const qsizetype before = t.f.transport.requests().size();

    runTask(servers.get().reorder(2, 2));
    QVERIFY_THROWS_EXCEPTION(core::PlainError, runTask(servers.get().reorder(4, 0)));
    QVERIFY_THROWS_EXCEPTION(core::PlainError, runTask(servers.get().reorder(0, -1)));
    QCOMPARE(idsOf(servers.read()), abcd);
    QCOMPARE(t.f.transport.requests().size(), before);

    t.f.transport.hold();
    t.f.transport.on("PATCH", s(u"/rest/v1/users?select=id&id=eq.me"), 200, body(QJsonArray { idRow(s(u"me")) }));
    QCoro::Task<> reorder = servers.get().reorder(0, 2);
    const QStringList moved { s(u"B"), s(u"C"), s(u"A"), s(u"D") };
    QCOMPARE(idsOf(servers.read()), moved);
    QVERIFY(waitUntil([&] { return lastRequest(t, "PATCH", s(u"/rest/v1/users")).has_value(); }));
    QCOMPARE(stringList(sentBody(*lastRequest(t, "PATCH", s(u"/rest/v1/users"))).value(s(u"server_order"))), moved);
    t.f.transport.release();
    runTask(std::move(reorder));
    QCOMPARE(idsOf(servers.read()), moved);
    QVERIFY(t.settled());
}

void TestServerHolders::refusedWriteChangesNothing()
{
    HoldersFixture t;
    t.loadServers({ s(u"s1") }, serverList({ s(u"s1") }));
    t.selectServer(s(u"s1"), QJsonArray { channelRow(s(u"c1"), s(u"s1")) });

    // The row rules hid the row: the returning write changed nothing.
    t.f.transport.on("PATCH", kPatchServerS1, 200, body(QJsonArray {}));
    t.f.transport.on("DELETE", s(u"/rest/v1/channels?select=id&id=eq.c1"), 200, body(QJsonArray {}));
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0)
                runTask(t.servers->serversProvider.get().rename(s(u"s1"), s(u"New name")));
            else
                runTask(t.servers->channelsProvider.get().remove(s(u"c1")));
            QFAIL("a write that changed no row must fail");
        } catch (const core::PostgrestError &e) {
            QCOMPARE(utils::friendlyError(std::make_exception_ptr(e)), s(u"You don't have permission to do that."));
        }
    }
    QCOMPARE(t.servers->serversProvider.read().first().name, s(u"S1"));
    QCOMPARE(idsOf(t.servers->channelsProvider.read()), QStringList { s(u"c1") });
    QVERIFY(t.settled());
}

void TestServerHolders::channelOrderAndSelection()
{
    HoldersFixture t;
    t.loadServers({ s(u"s1") }, QJsonArray { serverRow(s(u"s1"), { s(u"c2"), s(u"c1") }) });
    // c3 was created elsewhere and is not in the order yet.
    t.selectServer(s(u"s1"),
        QJsonArray {
            channelRow(s(u"c1"), s(u"s1"), s(u"k1")), channelRow(s(u"c3"), s(u"s1")), channelRow(s(u"c2"), s(u"s1")) });
    auto &channels = t.servers->channelsProvider;
    QCOMPARE(idsOf(channels.read()), (QStringList { s(u"c2"), s(u"c1"), s(u"c3") }));
    QCOMPARE(idsOf(t.servers->sortedChannelsProvider.read()), (QStringList { s(u"c2"), s(u"c1"), s(u"c3") }));

    t.servers->selectedChannelIdProvider.set(s(u"of-another-server"));
    QVERIFY(!t.servers->selectedChannelProvider.read());
    t.servers->selectedChannelIdProvider.set(s(u"c1"));
    QCOMPARE(t.servers->selectedChannelProvider.read()->id, s(u"c1"));

    // An empty order leaves the list as it is.
    t.servers->serversProvider.get().updateChannelOrder(s(u"s1"), {});
    QCOMPARE(idsOf(t.servers->sortedChannelsProvider.read()), idsOf(channels.read()));

    // Moving out of every category writes null and patches the list.
    t.f.transport.on("PATCH", s(u"/rest/v1/channels?select=id&id=eq.c1"), 200, body(QJsonArray { idRow(s(u"c1")) }));
    runTask(channels.get().moveToCategory(s(u"c1"), std::nullopt));
    const QJsonObject moved = sentBody(*lastRequest(t, "PATCH", s(u"/rest/v1/channels")));
    QCOMPARE(moved, (QJsonObject { { s(u"category_id"), QJsonValue::Null } }));
    QVERIFY(!t.servers->selectedChannelProvider.read()->categoryId);

    // A drag: published and patched into the server at once, then stored.
    const QStringList dragged { s(u"c3"), s(u"c1"), s(u"c2") };
    t.f.transport.hold();
    t.f.transport.on("PATCH", kPatchServerS1, 200, body(QJsonArray { idRow(s(u"s1")) }));
    t.scriptServerList({ s(u"s1") }, QJsonArray { serverRow(s(u"s1"), dragged) });
    QCoro::Task<> reorder = channels.get().reorderByArray(dragged);
    QCOMPARE(idsOf(channels.read()), dragged);
    QCOMPARE(t.servers->selectedServerProvider.read()->channelOrder, dragged);
    QCOMPARE(idsOf(t.servers->sortedChannelsProvider.read()), dragged);
    t.f.transport.release();
    runTask(std::move(reorder));
    QCOMPARE(stringList(sentBody(*lastRequest(t, "PATCH", kPatchServerS1)).value(s(u"channel_order"))), dragged);
    QVERIFY(t.settled());
}

void TestServerHolders::categoryReorder_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("expected"); // empty: nothing happens

    QTest::newRow("from before the list") << -1 << 0 << QStringList {};
    QTest::newRow("to at the length") << 0 << 3 << QStringList {};
    QTest::newRow("from past the list") << 3 << 1 << QStringList {};
    QTest::newRow("in place still writes") << 0 << 0 << QStringList { s(u"a"), s(u"b"), s(u"c") };
    QTest::newRow("down to the end") << 0 << 2 << QStringList { s(u"b"), s(u"c"), s(u"a") };
    QTest::newRow("up to the top") << 2 << 0 << QStringList { s(u"c"), s(u"a"), s(u"b") };
}

void TestServerHolders::categoryReorder()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, expected);

    HoldersFixture t;
    const QStringList abc { s(u"a"), s(u"b"), s(u"c") };
    t.loadServers({ s(u"s1") }, QJsonArray { serverRow(s(u"s1"), {}, abc) });
    t.selectServer(s(u"s1"), {},
        QJsonArray { categoryRow(s(u"c"), s(u"s1")), categoryRow(s(u"a"), s(u"s1")), categoryRow(s(u"b"), s(u"s1")) });
    auto &categories = t.servers->categoriesProvider;
    QCOMPARE(idsOf(categories.read()), abc);
    const qsizetype before = t.f.transport.requests().size();

    if (expected.isEmpty()) {
        runTask(categories.get().reorder(from, to));
        QCOMPARE(t.f.transport.requests().size(), before);
        QCOMPARE(idsOf(categories.read()), abc);
        QCOMPARE(t.servers->selectedServerProvider.read()->categoryOrder, abc);
        return;
    }
    t.f.transport.hold();
    t.f.transport.on("PATCH", kPatchServerS1, 200, body(QJsonArray { idRow(s(u"s1")) }));
    t.scriptServerList({ s(u"s1") }, QJsonArray { serverRow(s(u"s1"), {}, expected) });
    QCoro::Task<> reorder = categories.get().reorder(from, to);
    QCOMPARE(idsOf(categories.read()), expected);
    QCOMPARE(t.servers->selectedServerProvider.read()->categoryOrder, expected);
    t.f.transport.release();
    runTask(std::move(reorder));
    QCOMPARE(stringList(sentBody(*lastRequest(t, "PATCH", kPatchServerS1)).value(s(u"category_order"))), expected);
    QVERIFY(t.settled());
}

void TestServerHolders::createAppendsToTheStoredOrder_data()
{
    QTest::addColumn<bool>("listed");
    QTest::newRow("server row in the list") << true;
    // As right after the list was rebuilt: the order is read from the backend.
    QTest::newRow("server row missing from the list") << false;
}

void TestServerHolders::createAppendsToTheStoredOrder()
{
    QFETCH(bool, listed);

    HoldersFixture t;
    const QJsonObject stored = serverRow(s(u"s1"), { s(u"x"), s(u"y") }, { s(u"k") });
    t.loadServers(listed ? QStringList { s(u"s1") } : QStringList {}, QJsonArray { stored });
    t.selectServer(s(u"s1"), QJsonArray { channelRow(s(u"x"), s(u"s1")), channelRow(s(u"y"), s(u"s1")) });
    QCOMPARE(t.servers->selectedServerProvider.read().has_value(), listed);

    t.f.transport.on("POST", s(u"/rest/v1/channels?select=*"), 201, body(channelRow(s(u"new"), s(u"s1"))));
    if (!listed)
        t.f.transport.on("GET", s(u"/rest/v1/servers?select=*&id=eq.s1"), 200, body(QJsonArray { stored }));
    t.f.transport.on("PATCH", kPatchServerS1, 200, body(QJsonArray { idRow(s(u"s1")) }));
    t.scriptServerList(listed ? QStringList { s(u"s1") } : QStringList {},
        QJsonArray { serverRow(s(u"s1"), { s(u"x"), s(u"y"), s(u"new") }) });

    const models::Channel channel
        = runTask(t.servers->channelsProvider.get().create(std::nullopt, s(u"new"), models::ChannelType::Text));
    QCOMPARE(channel.id, s(u"new"));
    const QJsonObject insert = sentBody(*lastRequest(t, "POST", s(u"/rest/v1/channels")));
    QVERIFY(!insert.contains(s(u"category_id")));
    QCOMPARE(stringList(sentBody(*lastRequest(t, "PATCH", kPatchServerS1)).value(s(u"channel_order"))),
        (QStringList { s(u"x"), s(u"y"), s(u"new") }));
    QCOMPARE(idsOf(t.servers->channelsProvider.read()), (QStringList { s(u"x"), s(u"y"), s(u"new") }));
    QVERIFY(t.settled());
}

void TestServerHolders::roleCreateOrder_data()
{
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty order") << QStringList {} << QStringList { s(u"n") };
    QTest::newRow("only the default role") << QStringList { s(u"d") } << QStringList { s(u"d"), s(u"n") };
    QTest::newRow("above the bottom entry")
        << QStringList { s(u"d"), s(u"a"), s(u"b") } << QStringList { s(u"d"), s(u"n"), s(u"a"), s(u"b") };
}

void TestServerHolders::roleCreateOrder()
{
    QFETCH(QStringList, order);
    QFETCH(QStringList, expected);

    HoldersFixture t;
    t.loadServers({ s(u"s1") }, QJsonArray { serverRow(s(u"s1"), {}, {}, order) });
    t.servers->selectedServerIdProvider.set(s(u"s1"));
    t.f.transport.on("GET", s(u"/rest/v1/server_roles?select=*&server_id=eq.s1"), 200,
        body(QJsonArray { roleRow(s(u"d"), s(u"s1"), true) }));
    t.roles->serverRolesProvider.get();
    QVERIFY(t.settled());

    t.f.transport.on("POST", s(u"/rest/v1/server_roles?select=*"), 201, body(roleRow(s(u"n"), s(u"s1"))));
    t.f.transport.on("PATCH", kPatchServerS1, 200, body(QJsonArray { idRow(s(u"s1")) }));
    t.scriptServerList({ s(u"s1") }, QJsonArray { serverRow(s(u"s1"), {}, {}, expected) });
    t.f.transport.on("GET", s(u"/rest/v1/server_roles?select=*&server_id=eq.s1"), 200,
        body(QJsonArray { roleRow(s(u"d"), s(u"s1"), true), roleRow(s(u"n"), s(u"s1")) }));
    const models::Role role = runTask(t.roles->serverRolesProvider.get().create(s(u"n")));
    QCOMPARE(role.id, s(u"n"));
    const QJsonObject insert = sentBody(*lastRequest(t, "POST", s(u"/rest/v1/server_roles")));
    QCOMPARE(insert.value(s(u"permissions")).toInteger(), models::Permissions::newRole);
    QVERIFY(insert.contains(s(u"color")) && insert.value(s(u"color")).isNull());
    QCOMPARE(stringList(sentBody(*lastRequest(t, "PATCH", kPatchServerS1)).value(s(u"role_order"))), expected);
    QCOMPARE(t.servers->selectedServerProvider.read()->roleOrder, expected);
    QVERIFY(t.settled());
}

void TestServerHolders::roleReorderAndUpdate()
{
    HoldersFixture t;
    const QStringList stored { s(u"d"), s(u"c"), s(u"b"), s(u"a") };
    t.loadServers({ s(u"s1") }, QJsonArray { serverRow(s(u"s1"), {}, {}, stored) });
    t.servers->selectedServerIdProvider.set(s(u"s1"));
    QJsonObject colored = roleRow(s(u"a"), s(u"s1"));
    colored.insert(s(u"color"), s(u"#112233"));
    t.f.transport.on("GET", s(u"/rest/v1/server_roles?select=*&server_id=eq.s1"), 200,
        body(QJsonArray {
            roleRow(s(u"d"), s(u"s1"), true), roleRow(s(u"b"), s(u"s1")), colored, roleRow(s(u"c"), s(u"s1")) }));
    auto &roles = t.roles->serverRolesProvider;
    roles.get();
    QVERIFY(waitUntil([&] { return roles.read().size() == 4; }));
    QCOMPARE(idsOf(roles.read()), (QStringList { s(u"a"), s(u"b"), s(u"c"), s(u"d") }));

    // Nothing given: no request, an equal list published.
    const qsizetype before = t.f.transport.requests().size();
    runTask(roles.get().update(s(u"a"), std::nullopt, services::ColorUpdate::keep(), std::nullopt));
    QCOMPARE(t.f.transport.requests().size(), before);
    QCOMPARE(roles.read().first().color, std::optional<QString>(s(u"#112233")));

    // A cleared colour is written as null; an untouched name stays.
    t.f.transport.on("PATCH", s(u"/rest/v1/server_roles?select=id&id=eq.a"), 200, body(QJsonArray { idRow(s(u"a")) }));
    runTask(roles.get().update(s(u"a"), std::nullopt, services::ColorUpdate::clear(), qint64(3)));
    QCOMPARE(sentBody(*lastRequest(t, "PATCH", s(u"server_roles"))),
        (QJsonObject { { s(u"color"), QJsonValue::Null }, { s(u"permissions"), 3 } }));
    QVERIFY(!roles.read().first().color);
    QCOMPARE(roles.read().first().name, s(u"a"));
    QCOMPARE(roles.read().first().permissions, qint64(3));

    // Lowest first in, the default role stays at the bottom; shown at once.
    QList<models::Role> ascending;
    for (const QString &id : { s(u"a"), s(u"b"), s(u"c") })
        ascending.append(
            *std::find_if(roles.read().cbegin(), roles.read().cend(), [&](const auto &r) { return r.id == id; }));
    t.f.transport.hold();
    t.f.transport.on("PATCH", kPatchServerS1, 200, body(QJsonArray { idRow(s(u"s1")) }));
    t.scriptServerList(
        { s(u"s1") }, QJsonArray { serverRow(s(u"s1"), {}, {}, { s(u"d"), s(u"a"), s(u"b"), s(u"c") }) });
    QCoro::Task<> reorder = roles.get().reorder(ascending);
    QCOMPARE(idsOf(roles.read()), (QStringList { s(u"c"), s(u"b"), s(u"a"), s(u"d") }));
    t.f.transport.release();
    runTask(std::move(reorder));
    QCOMPARE(stringList(sentBody(*lastRequest(t, "PATCH", kPatchServerS1)).value(s(u"role_order"))),
        (QStringList { s(u"d"), s(u"a"), s(u"b"), s(u"c") }));
    QVERIFY(t.settled());
}

void TestServerHolders::switchingServersDropsTheOldServersResults()
{
    HoldersFixture t;
    t.loadServers({ s(u"s1"), s(u"s2") }, serverList({ s(u"s1"), s(u"s2") }));
    QObject context;
    QList<QStringList> published;
    state::watch(&context, t.servers->channelsProvider,
        [&](const QList<models::Channel> &channels) { published.append(idsOf(channels)); });
    QVERIFY(t.servers->channelsProvider.get().isLoaded());

    // The first server's replies are held until the second server is selected.
    t.f.transport.hold();
    t.f.transport.on("GET", s(u"/rest/v1/channels?select=*&server_id=eq.s1"), 200,
        body(QJsonArray { channelRow(s(u"old"), s(u"s1")) }));
    t.f.transport.on("GET", s(u"/rest/v1/server_members?select=*,users(*)&server_id=eq.s1"), 200,
        body(QJsonArray { QJsonObject { { s(u"id"), s(u"m-old") }, { s(u"user_id"), s(u"me") } } }));
    t.servers->selectedServerIdProvider.set(s(u"s1"));
    t.servers->serverMembersProvider.get();
    QVERIFY(!t.servers->channelsProvider.get().isLoaded());
    QVERIFY(waitUntil([&] { return t.f.transport.unused().isEmpty(); }));
    QPointer<providers::ChannelsNotifier> first = &t.servers->channelsProvider.get();
    QPointer<providers::ServerMembersNotifier> firstMembers = &t.servers->serverMembersProvider.get();

    t.f.transport.on("GET", s(u"/rest/v1/channels?select=*&server_id=eq.s2"), 200,
        body(QJsonArray { channelRow(s(u"new"), s(u"s2")) }));
    t.f.transport.on("GET", s(u"/rest/v1/server_members?select=*,users(*)&server_id=eq.s2"), 200, body(QJsonArray {}));
    t.servers->selectedServerIdProvider.set(s(u"s2"));
    QVERIFY(first && first->isDisposed() && firstMembers && firstMembers->isDisposed());
    QVERIFY(&t.servers->channelsProvider.get() != first);
    QVERIFY(t.servers->channelsProvider.read().isEmpty());
    t.f.transport.release();
    QVERIFY(waitUntil([&] {
        return t.servers->channelsProvider.get().isLoaded() && t.servers->serverMembersProvider.get().isLoaded();
    }));
    QVERIFY(waitUntilQuiet());

    QCOMPARE(idsOf(t.servers->channelsProvider.read()), QStringList { s(u"new") });
    QVERIFY(t.servers->serverMembersProvider.read().isEmpty());
    for (const QStringList &ids : std::as_const(published))
        QVERIFY2(!ids.contains(s(u"old")), "a result of the old server reached the new one");
    QVERIFY(t.settled());
}

void TestServerHolders::membersFollowTheirChannel()
{
    FakeRealtimeServer feed;
    QVERIFY(feed.listen());
    HoldersFixture t(feed.baseUrl());
    t.loadServers({ s(u"s1"), s(u"s2") }, serverList({ s(u"s1"), s(u"s2") }));
    auto &members = t.servers->serverMembersProvider;
    // No server, no channel.
    QVERIFY(members.get().isLoaded());

    const QJsonObject me { { s(u"id"), s(u"m-me") }, { s(u"server_id"), s(u"s1") }, { s(u"user_id"), s(u"me") } };
    const QJsonObject bob { { s(u"id"), s(u"m-bob") }, { s(u"server_id"), s(u"s1") }, { s(u"user_id"), s(u"bob") } };
    const QString membersOfS1 = s(u"/rest/v1/server_members?select=*,users(*)&server_id=eq.s1");
    t.f.transport.on("GET", membersOfS1, 200, body(QJsonArray { me }));
    t.servers->selectedServerIdProvider.set(s(u"s1"));
    members.get();
    QVERIFY(waitUntil([&] { return members.get().isLoaded() && feed.isJoined(s(u"server_members:s1")); }));
    const QJsonArray listens
        = feed.joinsOf(s(u"server_members:s1")).first().config.value(s(u"postgres_changes")).toArray();
    QCOMPARE(listens.size(), 1);
    QCOMPARE(listens.first().toObject(),
        (QJsonObject { { s(u"event"), s(u"*") }, { s(u"schema"), s(u"public") }, { s(u"table"), s(u"server_members") },
            { s(u"filter"), s(u"server_id=eq.s1") } }));

    // Somebody joins: every row is read again.
    t.f.transport.on("GET", membersOfS1, 200, body(QJsonArray { me, bob }));
    QCOMPARE(feed.pushChange(s(u"server_members"), s(u"INSERT"), bob), 1);
    QVERIFY(waitUntil([&] { return members.read().size() == 2; }));
    // Changes of other servers do not reach this channel.
    QCOMPARE(feed.pushChange(s(u"server_members"), s(u"DELETE"), {}, QJsonObject { { s(u"server_id"), s(u"s2") } }), 0);

    // The next server: the old channel is left, the new one joined.
    t.f.transport.on("GET", s(u"/rest/v1/server_members?select=*,users(*)&server_id=eq.s2"), 200, body(QJsonArray {}));
    t.servers->selectedServerIdProvider.set(s(u"s2"));
    members.get();
    QVERIFY(waitUntil(
        [&] { return feed.leaves().contains(s(u"server_members:s1")) && feed.isJoined(s(u"server_members:s2")); }));
    QVERIFY(!feed.isJoined(s(u"server_members:s1")));
    QCOMPARE(feed.pushChange(s(u"server_members"), s(u"INSERT"), bob), 0);

    t.servers->selectedServerIdProvider.set(std::nullopt);
    members.get();
    QVERIFY(waitUntil([&] { return feed.leaves().contains(s(u"server_members:s2")); }));
    QCOMPARE(feed.joins().size(), 2);
    QVERIFY(members.read().isEmpty());
    QVERIFY(t.settled());
}

void TestServerHolders::overridePassOfTheOldServerPublishesNothing()
{
    HoldersFixture t;
    t.loadServers({ s(u"s1"), s(u"s2") }, serverList({ s(u"s1"), s(u"s2") }));
    t.selectServer(s(u"s1"), QJsonArray { channelRow(s(u"c1"), s(u"s1")), channelRow(s(u"c2"), s(u"s1")) });

    const QJsonObject row { { s(u"channel_id"), s(u"c1") }, { s(u"role_id"), s(u"r") }, { s(u"allow"), 1 },
        { s(u"deny"), 0 } };
    t.f.transport.hold();
    t.f.transport.on(
        "GET", s(u"channel_permission_overrides?select=*&channel_id=eq.c1"), 200, body(QJsonArray { row }));
    auto &overrides = t.roles->serverChannelOverridesProvider;
    overrides.get();
    QVERIFY(waitUntil([&] { return lastRequest(t, "GET", s(u"channel_id=eq.c1")).has_value(); }));

    t.f.transport.on("GET", s(u"/rest/v1/channels?select=*&server_id=eq.s2"), 200,
        body(QJsonArray { channelRow(s(u"c9"), s(u"s2")) }));
    t.f.transport.on("GET", s(u"/rest/v1/channel_categories?select=*&server_id=eq.s2"), 200, body(QJsonArray {}));
    t.f.transport.on("GET", s(u"channel_permission_overrides?select=*&channel_id=eq.c9"), 200, body(QJsonArray {}));
    t.servers->selectedServerIdProvider.set(s(u"s2"));
    overrides.get();
    t.f.transport.release();
    QVERIFY(
        waitUntil([&] { return t.servers->channelsProvider.get().isLoaded() && t.f.transport.unused().isEmpty(); }));
    QVERIFY(waitUntilQuiet());

    // The old pass stopped at its first reply: c2 was never asked for.
    QVERIFY(!lastRequest(t, "GET", s(u"channel_id=eq.c2")));
    QVERIFY(overrides.read().isEmpty());
    QCOMPARE(overrides.get().serverId(), std::optional<QString>(s(u"s2")));
    QVERIFY(t.settled());
}

void TestServerHolders::bansAndOverrideEntries()
{
    HoldersFixture t;
    auto &bans = t.roles->serverBansProvider;
    // Without a server nothing is sent.
    runTask(bans.get().load());
    runTask(bans.get().ban(s(u"me"), std::nullopt, s(u"bob")));
    runTask(bans.get().unban(s(u"bob")));
    QVERIFY(bans.read().isEmpty());

    t.loadServers({ s(u"s1") }, serverList({ s(u"s1") }));
    t.servers->selectedServerIdProvider.set(s(u"s1"));
    QVERIFY(bans.read().isEmpty());
    const QJsonObject ban1 { { s(u"id"), s(u"b1") }, { s(u"user_id"), s(u"bob") } };
    const QJsonObject ban2 { { s(u"id"), s(u"b2") }, { s(u"user_id"), s(u"bob") } };
    const QJsonObject ban3 { { s(u"id"), s(u"b3") }, { s(u"user_id"), s(u"eve") } };
    t.f.transport.on("GET", s(u"/rest/v1/server_bans?select="), 200, body(QJsonArray { ban1, ban3, ban2 }));
    runTask(bans.get().load());
    t.f.transport.on("DELETE", s(u"/rest/v1/server_bans?server_id=eq.s1&user_id=eq.bob"), 204);
    runTask(bans.get().unban(s(u"bob")));
    QCOMPARE(bans.read(), QList<QJsonObject> { ban3 });

    // One channel's entry: replaced in place, removal of a missing one changes nothing.
    const QJsonObject row { { s(u"channel_id"), s(u"c1") }, { s(u"role_id"), s(u"r") }, { s(u"allow"), 1 },
        { s(u"deny"), 2 } };
    t.f.transport.on(
        "GET", s(u"channel_permission_overrides?select=*&channel_id=eq.c1"), 200, body(QJsonArray { row }));
    auto &entry = t.roles->channelOverridesProvider(s(u"c1"));
    QVERIFY(waitUntil([&] { return !entry.state().isEmpty(); }));
    t.f.transport.on("POST", s(u"channel_permission_overrides"), 201,
        body(QJsonArray { QJsonObject { { s(u"role_id"), s(u"r") } } }));
    runTask(entry.setOverride(s(u"r"), 4, 8));
    QCOMPARE(entry.state(), (providers::RoleOverrides { { s(u"r"), providers::OverrideEntry { 4, 8 } } }));
    const auto upsert = lastRequest(t, "POST", s(u"channel_permission_overrides"));
    QVERIFY(targetOf(*upsert).contains(s(u"on_conflict=channel_id,role_id")));
    t.f.transport.on("DELETE", s(u"channel_permission_overrides?channel_id=eq.c1&role_id=eq.other"), 204);
    runTask(entry.removeOverride(s(u"other")));
    QCOMPARE(entry.state().size(), 1);
    QCOMPARE(&t.roles->channelOverridesProvider(s(u"c1")), &entry);
    QVERIFY(t.settled());
}

void TestServerHolders::permissionHoldersFollowTheHolders()
{
    HoldersFixture t;
    t.loadServers({ s(u"s1") }, QJsonArray { serverRow(s(u"s1"), {}, {}, { s(u"d"), s(u"r") }, s(u"boss")) });
    auto &send = t.permissions->hasPermissionProvider(Permission::SendMessages);
    auto &position = t.permissions->highestRolePositionProvider(s(u"me"));
    QVERIFY(!send.read());
    QCOMPARE(position.read(), 0);

    QJsonObject sendOnly = roleRow(s(u"d"), s(u"s1"), true);
    sendOnly.insert(s(u"permissions"), 128);
    t.f.transport.on("GET", s(u"/rest/v1/server_roles?select=*&server_id=eq.s1"), 200,
        body(QJsonArray { roleRow(s(u"r"), s(u"s1")), sendOnly }));
    t.f.transport.on("GET", s(u"/rest/v1/member_roles?select="), 200,
        body(QJsonArray { QJsonObject { { s(u"member_id"), s(u"m-me") }, { s(u"role_id"), s(u"r") } } }));
    t.f.transport.on("GET", s(u"/rest/v1/server_members?select=*,users(*)&server_id=eq.s1"), 200,
        body(QJsonArray { QJsonObject { { s(u"id"), s(u"m-me") }, { s(u"user_id"), s(u"me") } } }));
    t.f.transport.on("GET", s(u"/rest/v1/channels?select=*&server_id=eq.s1"), 200, body(QJsonArray {}));
    t.servers->selectedServerIdProvider.set(s(u"s1"));
    QObject context;
    QList<int> positions;
    state::watch(&context, position, [&](int value) { positions.append(value); });
    // The watcher hears a change a turn after the holder has it.
    QVERIFY(waitUntil([&] { return position.read() == 2 && send.read() && positions.last() == 2; }));
    QVERIFY(t.permissions->hasPermissionProvider(Permission::AttachFiles).read());
    QVERIFY(!t.permissions->hasPermissionProvider(Permission::ManageServer).read());
    QVERIFY(t.settled());
    QCOMPARE(positions.first(), 0);
    QCOMPARE(positions.last(), 2);
}
