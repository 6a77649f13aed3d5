#include "tst_dashboard_realtime.h"

#include "dashboard_fixture.h"
#include "flows/dashboard_persistence.h"
#include "providers/notification_banner_notifier.h"
#include "state/verbs.h"
#include "supabase/realtime_client.h"

using namespace quenli;
using namespace quenli::testing;
namespace keys = quenli::flows::keys;

namespace {

const QString kNow = QStringLiteral("2026-01-01T00:00:00Z");

void scriptServersOfThreeChannels(DashboardFixture &f)
{
    f.scriptServers({ { s(u"s1"), QJsonArray { channelRow(s(u"c1"), s(u"s1")), channelRow(s(u"c2"), s(u"s1")) } },
        { s(u"s2"), QJsonArray { channelRow(s(u"c3"), s(u"s2")) } } });
}

QJsonObject messageRow(
    const QString &id, const QString &channel, const QString &author, const QJsonValue &content = s(u"hi"))
{
    QJsonObject row { { s(u"id"), id }, { s(u"channel_id"), channel }, { s(u"user_id"), author },
        { s(u"created_at"), kNow } };
    if (!content.isUndefined())
        row.insert(s(u"content"), content);
    return row;
}

void cacheUser(DashboardFixture &f, const QString &id, const QString &name)
{
    f.backend->auth().userCacheProvider.get().updateLocal(id, models::User::fromJson(userRow(id, name)));
}

providers::BannerSnapshot banner(DashboardFixture &f)
{
    return f.backend->banners().read();
}

} // namespace

void TestDashboardRealtime::messageElsewhereMarksUnreadAndBannersOnlyWhenFocused()
{
    DashboardFixture f;
    f.signIn();
    scriptServersOfThreeChannels(f);
    openFirstChannel(f);
    cacheUser(f, s(u"bob"), s(u"Bob"));
    auto &unread = f.backend->social().unreadChannelsProvider;

    // In the open channel, or by the user: nothing here.
    f.realtime.pushChange(s(u"messages"), s(u"INSERT"), messageRow(s(u"m0"), s(u"c1"), s(u"bob")));
    f.realtime.pushChange(s(u"messages"), s(u"INSERT"), messageRow(s(u"m1"), s(u"c3"), s(u"me")));
    f.settle();
    QVERIFY(unread.read().isEmpty());
    QVERIFY(!banner(f));

    f.realtime.pushChange(s(u"messages"), s(u"INSERT"), messageRow(s(u"m2"), s(u"c2"), s(u"bob")));
    QVERIFY(waitUntil([&] { return banner(f) != nullptr; }));
    QVERIFY(unread.read().contains(s(u"c2")));
    // The name of a channel the client holds is not asked for.
    QCOMPARE(banner(f)->title, s(u"Bob \u2022 #c2"));
    QCOMPARE(f.sent("GET", s(u"select=name,server_id")), 0);
    QCOMPARE(banner(f)->content, s(u"hi"));
    QCOMPARE(banner(f)->channelId, s(u"c2"));
    QCOMPARE(banner(f)->serverId, s(u"s1"));
    QCOMPARE(banner(f)->friendId, std::nullopt);

    // Unfocused: marked unread, no banner (the toast is the push service's).
    f.fakes.window.emitEvent([](platform::WindowListener *l) { l->onBlur(); });
    QVERIFY(!f.backend->push().windowFocused());
    f.realtime.pushChange(s(u"messages"), s(u"INSERT"), messageRow(s(u"m3"), s(u"c3"), s(u"bob")));
    QVERIFY(waitUntil([&] { return unread.read().contains(s(u"c3")); }));
    f.settle();
    QVERIFY(f.backend->banners().get().queue().isEmpty());
    QCOMPARE(banner(f)->channelId, s(u"c2"));
}

void TestDashboardRealtime::bannerReadsAMissingChannelNameOnce()
{
    DashboardFixture f;
    f.signIn();
    scriptServersOfThreeChannels(f);
    const QString label = s(u"/rest/v1/channels?select=name,server_id&id=eq.c3");
    f.transport->on("GET", label, 200,
        body(QJsonArray { QJsonObject { { s(u"name"), s(u"lobby") }, { s(u"server_id"), s(u"s2") } } }));
    openFirstChannel(f);
    cacheUser(f, s(u"bob"), s(u"Bob"));

    // Three arrive together, one later: c3 is in a server not open.
    for (const QString &id : { s(u"m1"), s(u"m2"), s(u"m3") })
        f.realtime.pushChange(s(u"messages"), s(u"INSERT"), messageRow(id, s(u"c3"), s(u"bob")));
    QVERIFY(waitUntil([&] { return banner(f) && banner(f)->count == 3; }));
    f.realtime.pushChange(s(u"messages"), s(u"INSERT"), messageRow(s(u"m4"), s(u"c3"), s(u"bob")));
    QVERIFY(waitUntil([&] { return banner(f)->count == 4; }));
    QCOMPARE(f.sent("GET", label), 1);
    QCOMPARE(banner(f)->title, s(u"Bob \u2022 #lobby"));
    QCOMPARE(banner(f)->serverId, s(u"s2"));
    QVERIFY(f.errors.isEmpty());
}

void TestDashboardRealtime::notificationModes_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("serverMode");
    QTest::addColumn<QString>("channelMode");
    QTest::addColumn<QJsonValue>("content");
    QTest::addColumn<QString>("expectedContent");

    const QJsonValue none;
    QTest::newRow("all") << s(u"c2") << QString() << QString() << QJsonValue(s(u"hi")) << s(u"hi");
    QTest::newRow("no content") << s(u"c2") << QString() << QString() << none << s(u"Attachment");
    QTest::newRow("channel muted") << s(u"c2") << QString() << s(u"muted") << QJsonValue(s(u"hi")) << QString();
    QTest::newRow("mentions: everyone") << s(u"c2") << QString() << s(u"mentions") << QJsonValue(s(u"@everyone up"))
                                        << s(u"@everyone up");
    QTest::newRow("mentions: own name") << s(u"c2") << QString() << s(u"mentions") << QJsonValue(s(u"hey @me"))
                                        << s(u"hey @me");
    QTest::newRow("mentions: other text")
        << s(u"c2") << QString() << s(u"mentions") << QJsonValue(s(u"hey @bob")) << QString();
    QTest::newRow("selected server muted wins")
        << s(u"c2") << s(u"muted") << QString() << QJsonValue(s(u"hi")) << QString();
    QTest::newRow("selected server on mentions wins over the channel")
        << s(u"c2") << s(u"mentions") << s(u"all") << QJsonValue(s(u"hi")) << QString();
    QTest::newRow("another server's mode does not count")
        << s(u"c3") << s(u"muted") << QString() << QJsonValue(s(u"hi")) << s(u"hi");
}

void TestDashboardRealtime::notificationModes()
{
    QFETCH(QString, channel);
    QFETCH(QString, serverMode);
    QFETCH(QString, channelMode);
    QFETCH(QJsonValue, content);
    QFETCH(QString, expectedContent);

    DashboardFixture f;
    f.signIn();
    scriptServersOfThreeChannels(f);
    const QString server = channel == s(u"c3") ? s(u"s2") : s(u"s1");
    if (!serverMode.isEmpty())
        f.transport->on("GET", s(u"/rest/v1/server_notification_settings"), 200,
            body(QJsonArray { QJsonObject { { s(u"server_id"), server }, { s(u"mode"), serverMode } } }));
    if (!channelMode.isEmpty())
        f.transport->on("GET", s(u"/rest/v1/channel_notification_settings"), 200,
            body(QJsonArray { QJsonObject { { s(u"channel_id"), channel }, { s(u"mode"), channelMode } } }));
    f.backend->social().serverNotifSettingsProvider.get();
    f.backend->social().channelNotifSettingsProvider.get();
    openFirstChannel(f);

    f.realtime.pushChange(s(u"messages"), s(u"INSERT"), messageRow(s(u"m1"), channel, s(u"bob"), content));
    QVERIFY(waitUntil([&] { return f.backend->social().unreadChannelsProvider.read().contains(channel); }));
    f.settle();
    if (expectedContent.isEmpty()) {
        QVERIFY(!banner(f));
    } else {
        QVERIFY(banner(f));
        QCOMPARE(banner(f)->content, expectedContent);
        // The open server's channels are held; c3's row was not scripted: it cannot be named.
        const bool held = channel != s(u"c3");
        QCOMPARE(banner(f)->title, s(u"Someone \u2022 #") + (held ? channel : s(u"unknown")));
        QCOMPARE(banner(f)->serverId, held ? std::optional<QString>(s(u"s1")) : std::nullopt);
    }
}

void TestDashboardRealtime::directMessages_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<bool>("openConversation");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("unread");
    QTest::addColumn<bool>("banner");
    QTest::addColumn<QString>("activityOf");

    QTest::newRow("from a friend") << s(u"f1") << s(u"me") << kNow << false << false << true << true << true
                                   << s(u"f1");
    QTest::newRow("from the open conversation")
        << s(u"f1") << s(u"me") << kNow << true << false << true << false << false << s(u"f1");
    QTest::newRow("unparsable time") << s(u"f1") << s(u"me") << s(u"yesterday") << false << false << true << true
                                     << true << QString();
    QTest::newRow("own message") << s(u"me") << s(u"f1") << kNow << false << false << true << false << false
                                 << s(u"f1");
    QTest::newRow("muted friend") << s(u"f1") << s(u"me") << kNow << false << true << true << true << false << s(u"f1");
    QTest::newRow("unfocused") << s(u"f1") << s(u"me") << kNow << false << false << false << true << false << s(u"f1");
    QTest::newRow("between others") << s(u"f1") << s(u"f2") << kNow << false << false << true << false << false
                                    << QString();
}

void TestDashboardRealtime::directMessages()
{
    QFETCH(QString, sender);
    QFETCH(QString, recipient);
    QFETCH(QString, createdAt);
    QFETCH(bool, openConversation);
    QFETCH(bool, muted);
    QFETCH(bool, focused);
    QFETCH(bool, unread);
    QFETCH(bool, banner);
    QFETCH(QString, activityOf);

    DashboardFixture f;
    f.signIn();
    f.scriptServers({});
    if (muted)
        f.transport->on(
            "GET", s(u"/rest/v1/dm_muted"), 200, body(QJsonArray { QJsonObject { { s(u"friend_id"), s(u"f1") } } }));
    f.backend->social().mutedDmsProvider.get();
    if (openConversation)
        f.context->preferences().setString(keys::kLastFriend, s(u"f1"));
    f.openAndDraw();
    f.state->setFocused(focused);
    cacheUser(f, s(u"f1"), s(u"Fay"));
    f.settle();

    const QJsonObject row { { s(u"id"), s(u"d1") }, { s(u"sender_id"), sender }, { s(u"recipient_id"), recipient },
        { s(u"content"), s(u"psst") }, { s(u"created_at"), createdAt } };
    f.realtime.pushChange(s(u"direct_messages"), s(u"INSERT"), row);
    f.settle();
    QCOMPARE(f.backend->social().unreadDmsProvider.read().contains(sender), unread);
    QCOMPARE(f.backend->banners().read() != nullptr, banner);
    if (banner) {
        QCOMPARE(f.backend->banners().read()->title, s(u"Fay"));
        QCOMPARE(f.backend->banners().read()->friendId, s(u"f1"));
        QCOMPARE(f.backend->banners().read()->channelId, std::nullopt);
    }
    const auto &activity = f.backend->social().dmLastActivityProvider.read();
    if (activityOf.isEmpty())
        QVERIFY(activity.isEmpty());
    else
        QCOMPARE(activity.value(activityOf), core::UtcTime::parseIso(kNow));
}

void TestDashboardRealtime::openChannelFollowsItsFeed()
{
    DashboardFixture f;
    f.signIn();
    scriptServersOfThreeChannels(f);
    openFirstChannel(f);
    auto &messages = f.backend->messages().channelMessagesProvider;
    auto &reactions = f.backend->messages().reactionsProvider;

    f.realtime.pushChange(s(u"messages"), s(u"INSERT"), messageRow(s(u"m1"), s(u"c1"), s(u"bob")));
    QVERIFY(waitUntil([&] { return messages.read().messages.size() == 1; }));
    QVERIFY(f.backend->social().unreadChannelsProvider.read().isEmpty());
    // The author is fetched into the cache.
    QVERIFY(waitUntil([&] { return f.sent("GET", s(u"/rest/v1/users?select=*&id=eq.bob")) == 1; }));

    QJsonObject pinned = messageRow(s(u"m1"), s(u"c1"), s(u"bob"), s(u"edited"));
    pinned.insert(s(u"pinned_at"), kNow);
    pinned.insert(s(u"pinned_by"), s(u"me"));
    f.realtime.pushChange(s(u"messages"), s(u"UPDATE"), pinned);
    QVERIFY(waitUntil([&] { return messages.read().messages.first().content == s(u"edited"); }));
    QCOMPARE(f.backend->messages().pinnedMessagesProvider.read().messages.size(), 1);

    const QJsonObject reaction { { s(u"id"), s(u"r1") }, { s(u"message_id"), s(u"m1") },
        { s(u"message_table"), s(u"messages") }, { s(u"user_id"), s(u"bob") }, { s(u"emoji"), s(u"+1") },
        { s(u"created_at"), kNow } };
    QJsonObject otherTable = reaction;
    otherTable.insert(s(u"id"), s(u"r2"));
    otherTable.insert(s(u"message_table"), s(u"direct_messages"));
    f.realtime.pushChange(s(u"message_reactions"), s(u"INSERT"), otherTable);
    f.realtime.pushChange(s(u"message_reactions"), s(u"INSERT"), reaction);
    QVERIFY(waitUntil([&] { return reactions.read().value(s(u"m1")).size() == 1; }));
    QCOMPARE(reactions.read().value(s(u"m1")).first().id, s(u"r1"));
    f.realtime.pushChange(s(u"message_reactions"), s(u"DELETE"), {}, otherTable);
    f.realtime.pushChange(s(u"message_reactions"), s(u"DELETE"), {}, reaction);
    QVERIFY(waitUntil([&] { return reactions.read().value(s(u"m1")).isEmpty(); }));

    f.realtime.pushChange(
        s(u"messages"), s(u"DELETE"), {}, QJsonObject { { s(u"id"), s(u"m1") }, { s(u"channel_id"), s(u"c1") } });
    QVERIFY(waitUntil([&] { return messages.read().messages.isEmpty(); }));
    QVERIFY(f.errors.isEmpty());
}

void TestDashboardRealtime::lostMembershipClearsTheSelection()
{
    DashboardFixture f;
    f.signIn();
    scriptServersOfThreeChannels(f);
    openFirstChannel(f);
    const int loads = f.sent("GET", s(u"select=server_order"));

    // Another member leaving changes nothing.
    f.realtime.pushChange(s(u"server_members"), s(u"DELETE"), {},
        QJsonObject { { s(u"id"), s(u"x") }, { s(u"user_id"), s(u"bob") }, { s(u"server_id"), s(u"s1") } });
    f.settle();
    QCOMPARE(f.selectedServer(), s(u"s1"));

    f.realtime.pushChange(s(u"server_members"), s(u"DELETE"), {},
        QJsonObject { { s(u"id"), s(u"y") }, { s(u"user_id"), s(u"me") }, { s(u"server_id"), s(u"s1") } });
    QVERIFY(waitUntil([&] { return !f.selectedServer(); }));
    QCOMPARE(f.selectedChannel(), std::nullopt);
    QVERIFY(waitUntil([&] { return f.sent("GET", s(u"select=server_order")) == loads + 1; }));
    f.settle();
    // The first server was chosen once already: the user stays home.
    QCOMPARE(f.selectedServer(), std::nullopt);
}

void TestDashboardRealtime::hidingOverrideClosesTheChannelThoughTheListRebuilds()
{
    DashboardFixture f;
    f.signIn();
    // Bob's server: "me" is a plain member, so overrides apply.
    f.owner = s(u"bob");
    scriptServersOfThreeChannels(f);
    const QJsonObject everyone { { s(u"id"), s(u"r0") }, { s(u"server_id"), s(u"s1") }, { s(u"name"), s(u"everyone") },
        { s(u"color"), QJsonValue::Null }, { s(u"permissions"), 933505 }, { s(u"is_default"), true },
        { s(u"created_at"), kNow } };
    const QJsonObject member { { s(u"id"), s(u"m-me") }, { s(u"server_id"), s(u"s1") }, { s(u"user_id"), s(u"me") },
        { s(u"users"), userRow(s(u"me"), s(u"me")) } };
    for (int i = 0; i < 8; ++i) {
        f.transport->on(
            "GET", s(u"/rest/v1/server_roles?select=*&server_id=eq.s1"), 200, body(QJsonArray { everyone }));
        f.transport->on("GET", s(u"/rest/v1/server_members?select="), 200, body(QJsonArray { member }));
    }
    openFirstChannel(f);

    // Everyone loses "view channel" in c1; the held override holder is rebuilt
    // by a channel change while the reload runs, and starts empty.
    const QJsonObject deny { { s(u"id"), s(u"o1") }, { s(u"channel_id"), s(u"c1") }, { s(u"role_id"), s(u"r0") },
        { s(u"allow"), 0 }, { s(u"deny"), 1 } };
    // From now on every read of c1's overrides finds the deny, as the
    // backend's would; the reloads read them more than once.
    f.transport->always(
        "GET", s(u"channel_permission_overrides?select=*&channel_id=eq.c1"), 200, body(QJsonArray { deny }));
    const int channelLoads = f.sent("GET", s(u"/rest/v1/channels?select=*&server_id=eq.s1"));
    const int rolesAsked = f.sent("GET", s(u"/rest/v1/server_roles?select=*&server_id=eq.s1"));
    QObject watcher;
    bool closed = false;
    state::listen(&watcher, f.backend->servers().selectedChannelIdProvider,
        [&](const std::optional<QString> &previous, const std::optional<QString> &next) {
            closed = closed || (previous == s(u"c1") && !next);
        });
    f.transport->hold();
    f.realtime.pushChange(s(u"channel_permission_overrides"), s(u"INSERT"), deny);
    // The permission reload has started (it reads the roles first).
    QVERIFY(waitUntil(
        [&] { return f.sent("GET", s(u"/rest/v1/server_roles?select=*&server_id=eq.s1")) == rolesAsked + 1; }));
    f.realtime.pushChange(s(u"channels"), s(u"UPDATE"), channelRow(s(u"c2"), s(u"s1")));
    QVERIFY(
        waitUntil([&] { return f.sent("GET", s(u"/rest/v1/channels?select=*&server_id=eq.s1")) == channelLoads + 1; }));
    f.transport->release();

    // Closed at once; what is chosen next depends on the rebuilt holder's load.
    QVERIFY(waitUntil([&] { return closed; }));
    QVERIFY(f.errors.isEmpty());
}

void TestDashboardRealtime::rejoinCatchesUpTheOpenConversation()
{
    DashboardFixture f;
    f.signIn();
    scriptServersOfThreeChannels(f);
    openFirstChannel(f);
    const QString page = s(u"/rest/v1/messages?select=*&channel_id=eq.c1");
    const int pages = f.sent("GET", page);
    const int unreadLoads = f.sent("POST", s(u"/rest/v1/rpc/get_unread_channels"));
    const int dmUnreadLoads = f.sent("POST", s(u"/rest/v1/rpc/get_unread_dms"));
    QCOMPARE(pages, 1);

    f.realtime.dropConnections();
    QVERIFY(waitUntil([&] { return f.sent("GET", page) == pages + 1; }));
    QVERIFY(waitUntil([&] { return f.sent("POST", s(u"/rest/v1/rpc/get_unread_channels")) == unreadLoads + 1; }));
    QVERIFY(waitUntil([&] { return f.sent("POST", s(u"/rest/v1/rpc/get_unread_dms")) == dmUnreadLoads + 1; }));
    f.settle();
    // One catch-up for all the channels that rejoined.
    QCOMPARE(f.sent("GET", page), pages + 1);
}

void TestDashboardRealtime::disposalRemovesEveryChannel()
{
    DashboardFixture f;
    f.signIn();
    scriptServersOfThreeChannels(f);
    openFirstChannel(f);
    const QStringList opened = f.state->openChannelNames();
    QCOMPARE(opened,
        (QStringList { s(u"unread-global"), s(u"friendships-me"), s(u"users-realtime"), s(u"membership-realtime"),
            s(u"overrides-realtime"), s(u"channels-realtime"), s(u"messages-c1"), s(u"reactions-c1") }));

    // Entering a conversation replaces the channel's pair by its own.
    f.backend->social().selectedFriendIdProvider.set(s(u"f1"));
    QVERIFY(waitUntil([&] { return f.realtime.isJoined(s(u"dms-f1")) && f.realtime.isJoined(s(u"dm-reactions-f1")); }));
    QVERIFY(waitUntil([&] { return !f.realtime.isJoined(s(u"messages-c1")); }));

    f.state.reset();
    QStringList expected = opened.mid(0, 6) + QStringList { s(u"dms-f1"), s(u"dm-reactions-f1") };
    QVERIFY(waitUntil([&] {
        return std::all_of(
            expected.cbegin(), expected.cend(), [&](const QString &n) { return !f.realtime.isJoined(n); });
    }));
    for (auto *channel : f.backend->client().realtime().channels())
        QVERIFY2(!expected.contains(channel->name()) && !opened.contains(channel->name()), qPrintable(channel->name()));
}
