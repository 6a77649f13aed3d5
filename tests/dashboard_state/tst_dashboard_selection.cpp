/*
 * Checks how the dashboard picks, stores and reopens the selected server, channel and friend, and
 * how it limits the widths of its side panels. A test scripts replies or seeds preferences first
 * and then opens the dashboard, because what is stored is read back on opening. It goes on to
 * change the selection providers as the interface would, and compares the providers, the
 * preference keys and the recorded requests. Comparisons that nothing more happens come after a
 * settle, so that late work has had its turn.
 */
#include "tst_dashboard_selection.h"

#include "dashboard_fixture.h"
#include "flows/dashboard_persistence.h"

using namespace quenli;
using namespace quenli::testing;
namespace keys = quenli::flows::keys;

namespace {

/// s1: a voice channel before two text channels; s2: two text channels.
void scriptServersWithVoice(DashboardFixture &f)
{
    // With v1 in front, a rule that took the first channel instead of the first text channel would
    // open v1 and not c1, so the tests below can tell the two apart.
    f.scriptServers({ { s(u"s1"),
                          QJsonArray { channelRow(s(u"v1"), s(u"s1"), s(u"voice")), channelRow(s(u"c1"), s(u"s1")),
                              channelRow(s(u"c2"), s(u"s1")) } },
        { s(u"s2"), QJsonArray { channelRow(s(u"c3"), s(u"s2")), channelRow(s(u"c4"), s(u"s2")) } } });
}

// A QString column cannot express "no selection", so an empty cell stands for it: an empty text
// becomes `nullopt`, "s1" stays "s1".
std::optional<QString> optional(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// The first four columns seed the preferences, the last four hold the state expected after
// opening. Map items have the form `server=channel` and remember the channel last open in a
// server.
void TestDashboardSelection::restoresTheStoredSelection_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("friendId");
    QTest::addColumn<QStringList>("mapItems");
    QTest::addColumn<QString>("expectedServer");
    QTest::addColumn<QString>("expectedChannel");
    QTest::addColumn<QString>("expectedFriend");
    QTest::addColumn<QStringList>("expectedMap");

    QTest::newRow("nothing stored: first server, first text channel")
        << QString() << QString() << QString() << QStringList() << s(u"s1") << s(u"c1") << QString()
        << QStringList { s(u"s1=c1") };
    // The stored channel beats the map: the map says c3 for s2, c4 is opened, and the entry is
    // rewritten to `s2=c4`.
    QTest::newRow("server and channel") << s(u"s2") << s(u"c4") << QString() << QStringList { s(u"s2=c3") } << s(u"s2")
                                        << s(u"c4") << QString() << QStringList { s(u"s2=c4") };
    QTest::newRow("server only: its first text channel")
        << s(u"s2") << QString() << QString() << QStringList() << s(u"s2") << s(u"c3") << QString()
        << QStringList { s(u"s2=c3") };
    QTest::newRow("friend only: the conversation, no server")
        << QString() << QString() << s(u"f1") << QStringList() << QString() << QString() << s(u"f1") << QStringList();
    QTest::newRow("a stored server wins over a stored friend")
        << s(u"s2") << QString() << s(u"f1") << QStringList() << s(u"s2") << s(u"c3") << QString()
        << QStringList { s(u"s2=c3") };
    // `bad` has no "=" and `s2=c3=c4` has two, so both vanish. `s3=c9` is well formed and stays,
    // though no server s3 is scripted. `s1=c2` makes the automatic choice of s1 open c2 instead of
    // c1.
    QTest::newRow("malformed map items are skipped")
        << QString() << QString() << QString() << QStringList { s(u"bad"), s(u"s1=c2"), s(u"s2=c3=c4"), s(u"s3=c9") }
        << s(u"s1") << s(u"c2") << QString() << QStringList { s(u"s1=c2"), s(u"s3=c9") };
    // The stale pair still enters the map, and the fallback adds `s1=c1` beside it instead of
    // replacing it.
    QTest::newRow("a server the backend no longer has: the automatic choice")
        << s(u"gone") << s(u"gone-channel") << QString() << QStringList() << s(u"s1") << s(u"c1") << QString()
        << QStringList { s(u"gone=gone-channel"), s(u"s1=c1") };
    // The server exists here, so s2 is kept and just the channel is replaced; the map ends with
    // `s2=c3` and no trace of the stored id.
    QTest::newRow("a channel its server no longer has: the server's first text channel")
        << s(u"s2") << s(u"gone") << QString() << QStringList() << s(u"s2") << s(u"c3") << QString()
        << QStringList { s(u"s2=c3") };
    QTest::newRow("a map entry no longer visible falls back to the first text channel")
        << QString() << QString() << QString() << QStringList { s(u"s1=gone") } << s(u"s1") << s(u"c1") << QString()
        << QStringList { s(u"s1=c1") };
}

void TestDashboardSelection::restoresTheStoredSelection()
{
    QFETCH(QString, server);
    QFETCH(QString, channel);
    QFETCH(QString, friendId);
    QFETCH(QStringList, mapItems);
    QFETCH(QString, expectedServer);
    QFETCH(QString, expectedChannel);
    QFETCH(QString, expectedFriend);
    QFETCH(QStringList, expectedMap);

    DashboardFixture f;
    f.signIn();
    scriptServersWithVoice(f);
    auto &prefs = f.context->preferences();
    // An empty cell leaves its key unset, which is not the same case as a stored empty string.
    if (!server.isEmpty())
        prefs.setString(keys::kLastServer, server);
    if (!channel.isEmpty())
        prefs.setString(keys::kLastChannel, channel);
    if (!friendId.isEmpty())
        prefs.setString(keys::kLastFriend, friendId);
    if (!mapItems.isEmpty())
        prefs.setStringList(keys::kServerChannelMap, mapItems);

    f.openAndDraw();
    // In the friend-only row this can already hold before the server list is in, so it says
    // nothing yet about a later automatic choice. The second wait and the comparisons after it
    // cover that.
    QVERIFY(waitUntil([&] {
        return f.selectedServer() == optional(expectedServer) && f.selectedChannel() == optional(expectedChannel)
            && f.selectedFriend() == optional(expectedFriend);
    }));
    // The server list has arrived meanwhile: nothing else gets chosen.
    QVERIFY(waitUntil([&] { return !f.backend->servers().serversProvider.read().isEmpty(); }));
    f.settle();
    QCOMPARE(f.selectedServer(), optional(expectedServer));
    QCOMPARE(f.selectedChannel(), optional(expectedChannel));
    QCOMPARE(f.selectedFriend(), optional(expectedFriend));
    QCOMPARE(f.state->serverChannelMap().toItems(), expectedMap);
    // The friend-only row is the one with an empty expected map; for it the stored list is not
    // compared.
    if (!expectedMap.isEmpty())
        QCOMPARE(prefs.getStringList(keys::kServerChannelMap).value_or(QStringList()), expectedMap);
}

// The preferences are read straight after a provider is set, without waiting, so storing and
// removing the keys has to happen within the `set` call itself.
void TestDashboardSelection::selectionIsStoredOnChange()
{
    DashboardFixture f;
    f.signIn();
    scriptServersWithVoice(f);
    f.openAndDraw();
    QVERIFY(waitUntil([&] { return f.selectedChannel() == s(u"c1"); }));
    auto &prefs = f.context->preferences();
    QCOMPARE(prefs.getString(keys::kLastServer), s(u"s1"));
    QCOMPARE(prefs.getString(keys::kLastChannel), s(u"c1"));

    // The home entry of the rail clears all three.
    f.backend->servers().selectedChannelIdProvider.set(std::nullopt);
    f.backend->social().selectedFriendIdProvider.set(std::nullopt);
    f.backend->servers().selectedServerIdProvider.set(std::nullopt);
    QVERIFY(!prefs.contains(keys::kLastServer));
    QVERIFY(!prefs.contains(keys::kLastChannel));
    f.backend->social().selectedFriendIdProvider.set(s(u"f1"));
    QCOMPARE(prefs.getString(keys::kLastFriend), s(u"f1"));
    // A delayed automatic pick would land during this settle; comparing before it would miss one.
    f.settle();
    // Going home does not pick a server again.
    QCOMPARE(f.selectedServer(), std::nullopt);
    f.backend->social().selectedFriendIdProvider.set(std::nullopt);
    QVERIFY(!prefs.contains(keys::kLastFriend));
}

void TestDashboardSelection::reselectingTheOpenChannelSendsNothing()
{
    DashboardFixture f;
    f.signIn();
    scriptServersWithVoice(f);
    f.openAndDraw();
    // The baseline counts need the channel joined and the fixture settled. Taken earlier, requests
    // from the first opening would still raise them and look like a reaction to the second `set`.
    QVERIFY(waitUntil([&] { return f.selectedChannel() == s(u"c1") && f.realtime.isJoined(s(u"messages-c1")); }));
    f.settle();
    const auto before = f.transport->requests().size();
    const auto joins = f.realtime.joins().size();
    f.backend->servers().selectedChannelIdProvider.set(s(u"c1"));
    f.settle();
    QCOMPARE(f.transport->requests().size(), before);
    QCOMPARE(f.realtime.joins().size(), joins);
}

void TestDashboardSelection::voiceChannelIsMarkedReadWithoutLoading()
{
    DashboardFixture f;
    f.signIn();
    scriptServersWithVoice(f);
    f.openAndDraw();
    QVERIFY(waitUntil([&] { return f.selectedChannel() == s(u"c1") && f.realtime.isJoined(s(u"messages-c1")); }));
    f.settle();
    // Clearing here limits the counts below to what the switch from c1 to v1 sends: two marks and
    // no message load.
    f.transport->clear();
    f.transport->answerEverything(200, "[]");
    f.backend->servers().selectedChannelIdProvider.set(s(u"v1"));
    f.settle();
    // The channel left is marked read, and so is the voice channel.
    QCOMPARE(f.sent("POST", s(u"/rest/v1/channel_last_read")), 2);
    QCOMPARE(f.sent("GET", s(u"/rest/v1/messages")), 0);
    QVERIFY(!f.realtime.isJoined(s(u"messages-v1")));
    // The text channel's pair stays open while the voice channel is shown.
    QVERIFY(f.realtime.isJoined(s(u"messages-c1")));
    QVERIFY(f.state->openChannelNames().contains(s(u"reactions-c1")));
}

// The "new messages" threshold comes from the stored last-read time. Writing the new mark first
// would replace that time before it was read, so the test compares the positions of the two
// requests.
void TestDashboardSelection::unreadChannelReadsItsMarkBeforeWritingIt()
{
    DashboardFixture f;
    f.signIn();
    scriptServersWithVoice(f);
    f.transport->on("POST", s(u"/rest/v1/rpc/get_unread_channels"), 200,
        body(QJsonArray { QJsonObject { { s(u"channel_id"), s(u"c2") } } }));
    f.transport->on("GET", s(u"/rest/v1/channel_last_read?"), 200,
        body(QJsonArray { QJsonObject { { s(u"last_read_at"), s(u"2025-12-31T10:00:00.123456Z") } } }));
    f.openAndDraw();
    QVERIFY(waitUntil([&] { return f.selectedChannel() == s(u"c1"); }));
    QVERIFY(waitUntil([&] { return f.backend->social().unreadChannelsProvider.read().contains(s(u"c2")); }));
    f.settle();
    f.transport->clear();
    // Scripted again after the clear, so that the read of the c2 mark gets a time and not the
    // empty list of the catch-all.
    f.transport->on("GET", s(u"/rest/v1/channel_last_read?"), 200,
        body(QJsonArray { QJsonObject { { s(u"last_read_at"), s(u"2025-12-31T10:00:00.123456Z") } } }));
    f.transport->answerEverything(200, "[]");

    f.backend->servers().selectedChannelIdProvider.set(s(u"c2"));
    QVERIFY(waitUntil([&] { return f.sent("POST", s(u"channel_last_read")) == 2; }));
    const int read = f.indexOf("GET", s(u"channel_last_read?select=last_read_at&user_id=eq.me&channel_id=eq.c2"));
    // Without this check a read that was not sent would give a negative position, and the order
    // comparison below would pass.
    QVERIFY(read >= 0);
    // The mark of c1 (left) may go first; the mark of c2 only after its read.
    const auto &requests = f.transport->requests();
    // Both marks go to the same path, so the body tells them apart. If no mark of c2 is found, -1
    // stays and fails the comparison, as `read` is at least 0.
    int markOfC2 = -1;
    for (int i = 0; i < requests.size(); ++i) {
        if (requests.at(i).method == "POST" && requests.at(i).body.contains("\"c2\""))
            markOfC2 = i;
    }
    QVERIFY(markOfC2 > read);
    QCOMPARE(f.backend->messages().channelNewMessageThresholdProvider.read(),
        core::UtcTime::parseIso(s(u"2025-12-31T10:00:00.123456Z")));
    QVERIFY(!f.backend->social().unreadChannelsProvider.read().contains(s(u"c2")));

    // A channel entered while read gets no divider.
    f.backend->servers().selectedChannelIdProvider.set(s(u"c1"));
    // The threshold of c2 must not linger: it becomes `nullopt` as soon as c1, which is not in the
    // unread set, is selected.
    QCOMPARE(f.backend->messages().channelNewMessageThresholdProvider.read(), std::nullopt);
}

void TestDashboardSelection::returningToAServerReopensItsChannel()
{
    DashboardFixture f;
    f.signIn();
    scriptServersWithVoice(f);
    f.openAndDraw();
    QVERIFY(waitUntil([&] { return f.selectedChannel() == s(u"c1"); }));
    f.backend->servers().selectedChannelIdProvider.set(s(u"c2"));

    // As the rail does: channel, friend, then the server.
    auto selectServer = [&](const QString &id) {
        // With the channel cleared first, c2 is not paired with s2 in between. The clear has to
        // leave `s1=c2` in the map, since the return to s1 expects c2 back.
        f.backend->servers().selectedChannelIdProvider.set(std::nullopt);
        f.backend->social().selectedFriendIdProvider.set(std::nullopt);
        f.backend->servers().selectedServerIdProvider.set(id);
    };
    selectServer(s(u"s2"));
    QVERIFY(waitUntil([&] { return f.selectedChannel() == s(u"c3"); }));
    selectServer(s(u"s1"));
    QVERIFY(waitUntil([&] { return f.selectedChannel() == s(u"c2"); }));
    f.settle();
    QCOMPARE(f.selectedChannel(), s(u"c2"));
    QCOMPARE(f.state->serverChannelMap().toItems(), (QStringList { s(u"s1=c2"), s(u"s2=c3") }));
}

void TestDashboardSelection::widthsAreClampedAndStoredAtDragEnd()
{
    DashboardFixture f;
    auto &prefs = f.context->preferences();
    // Values outside the limits go in before opening, so loading is tested too: 900 becomes 480
    // and 10 becomes 140. Nothing is stored for the width asked with `true`, which starts at 280.
    prefs.setDouble(keys::kSidebarWidth, 900);
    prefs.setDouble(keys::kMembersWidth, 10);
    prefs.setBool(keys::kShowMembers, true);
    auto &state = f.open();
    QCOMPARE(state.sidebarWidth(), 480.0);
    QCOMPARE(state.membersWidth(false), 140.0);
    QCOMPARE(state.membersWidth(true), 280.0);
    QVERIFY(state.showMembers());

    int redraws = 0;
    QObject::connect(&state, &flows::DashboardFlow::changed, [&] { ++redraws; });
    state.dragSidebar(-250);
    state.dragSidebar(-100);
    // 480 - 250 = 230, then 230 - 100 = 130, which stops at the lower limit of 180.
    QCOMPARE(state.sidebarWidth(), 180.0);
    // Nothing is stored until the drag ends.
    QCOMPARE(prefs.getDouble(keys::kSidebarWidth), 900.0);
    state.saveSidebarWidth();
    QCOMPARE(prefs.getDouble(keys::kSidebarWidth), 180.0);

    // The member handle sits left of its panel: a drag to the right narrows it.
    state.dragMembers(100, true);
    // 280 - 100 = 180 is raised to 240, the lower limit with `true`. With `false`, 140 + 500 = 640
    // stops at 400. The two widths have separate limits and separate keys.
    QCOMPARE(state.membersWidth(true), 240.0);
    state.dragMembers(-500, false);
    QCOMPARE(state.membersWidth(false), 400.0);
    state.saveMembersWidth(true);
    state.saveMembersWidth(false);
    QCOMPARE(prefs.getDouble(keys::kMembersWidthExt), 240.0);
    QCOMPARE(prefs.getDouble(keys::kMembersWidth), 400.0);
    // Four drags give four signals; the three saves emit none.
    QCOMPARE(redraws, 4);

    state.toggleShowMembers();
    QCOMPARE(prefs.getBool(keys::kShowMembers), false);
}
