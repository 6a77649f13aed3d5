/*
 * Tests the push service from an incoming message to the toast and from a clicked toast back to a
 * conversation. PushFixture connects a real client and service to a fake HTTP transport, a fake
 * realtime server and fake toasts. A test scripts the replies the look-ups will need, then either
 * pushes a change through the feed or runs a handler directly, and finally compares the toasts,
 * requests and taps that were recorded. The last tests cover sign-out and the letter images used
 * in toasts.
 */
#include "tst_push_service.h"

#include "core/error_zone.h"
#include "core/preferences.h"
#include "providers/push_service.h"
#include "services/notification_images.h"
#include "supabase/realtime_client.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"
#include "support/fake_realtime_server.h"
#include "support/fake_transport.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using providers::PushService;
using services::NotificationImages;

namespace {

// Replies to table queries are JSON arrays, so even "nothing found" is an empty array and not an
// empty body.
QByteArray rows(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray oneRow(const QJsonObject &row)
{
    return rows(QJsonArray { row });
}

// The content is a JSON value and not a string so that a test can pass null, as for a message that
// has only an attachment. Channel C1 is the one scriptChannelLookups() answers for.
QJsonObject channelMessage(const QString &sender, const QJsonValue &content)
{
    return { { u"id"_qs, u"m1"_qs }, { u"channel_id"_qs, u"C1"_qs }, { u"user_id"_qs, sender },
        { u"content"_qs, content } };
}

// Takes the recipient as well, since the service must tell messages to the signed-in user from
// those to others.
QJsonObject directMessage(const QString &sender, const QString &recipient, const QJsonValue &content)
{
    return { { u"id"_qs, u"d1"_qs }, { u"sender_id"_qs, sender }, { u"recipient_id"_qs, recipient },
        { u"content"_qs, content } };
}

// Holds the service under test and its surroundings. Members are built in declaration order: the
// realtime server must exist before the client asks for its URL, and the service comes after
// everything it is given.
struct PushFixture {
    PushFixture()
        : preferences(dir.filePath(u"p.json"_qs))
        , zone([this](std::exception_ptr e) { zoneErrors.append(core::ErrorZone::formatUnhandled(e)); })
        , client(supabase::ClientOptions { startRealtime(), u"anon"_qs }, transport, secrets, clock)
        , toasts(log)
        , push(client, &toasts, preferences, zone, clock,
              { dir.path(), u"/opt/quenli/icon.ico"_qs, u"app.quenli.test"_qs })
    {
        push.setShowWindow([this] { log.record(u"window.show"_qs); });
        // Writes a tap as channel|friend|server with "-" for an absent part, so channel C1 on
        // server S1 reads "C1|-|S1".
        push.setTapCallback([this](auto channel, auto friendId, auto server) {
            taps.append(
                channel.value_or(u"-"_qs) + u"|"_qs + friendId.value_or(u"-"_qs) + u"|"_qs + server.value_or(u"-"_qs));
        });
    }

    // Called from within the client's initializer, so the server is already listening when the
    // client learns its address.
    QUrl startRealtime()
    {
        realtime.listen();
        return realtime.baseUrl();
    }

    /// The look-ups of one channel message by "S" in channel C1 of server S1.
    void scriptChannelLookups(const QString &serverMode, const QString &channelMode, bool ownName = false)
    {
        transport.on("GET", u"/rest/v1/channels?"_qs, 200,
            oneRow({ { u"server_id"_qs, u"S1"_qs }, { u"name"_qs, u"general"_qs } }));
        // An empty mode stands for a user without a settings row and is answered with an empty
        // array.
        transport.on("GET", u"/rest/v1/server_notification_settings?"_qs, 200,
            serverMode.isEmpty() ? rows({}) : oneRow({ { u"mode"_qs, serverMode } }));
        transport.on("GET", u"/rest/v1/channel_notification_settings?"_qs, 200,
            channelMode.isEmpty() ? rows({}) : oneRow({ { u"mode"_qs, channelMode } }));
        scriptSender();
        // Matches the query that selects the user name first, while scriptSender() matches the one
        // that starts with the display name, so the two look-ups in the users table get different
        // replies.
        if (ownName)
            transport.on(
                "GET", u"/rest/v1/users?select=username"_qs, 200, oneRow({ { u"username"_qs, u"me_name"_qs } }));
    }
    // The avatar path is null, so the toast falls back to a letter image, "A" for Ann.
    void scriptSender()
    {
        transport.on("GET", u"/rest/v1/users?select=display"_qs, 200,
            oneRow({ { u"display_name"_qs, u"Ann"_qs }, { u"username"_qs, u"ann"_qs },
                { u"avatar_path"_qs, QJsonValue() } }));
    }
    // Signs in as "me" and takes the focus away, because a focused window keeps messages from
    // raising toasts.
    void start()
    {
        push.initialize(u"me"_qs);
        push.setWindowFocused(false);
    }

    QTemporaryDir dir;
    core::Preferences preferences;
    QStringList zoneErrors;
    core::ErrorZone zone;
    FakeRealtimeServer realtime;
    FakeTransport transport;
    supabase::InMemorySecretStore secrets;
    core::SystemClock clock;
    supabase::SupabaseClient client;
    // Shared by the fake toasts and the show-window callback, so the order of their calls can be
    // compared.
    CallLog log;
    FakeToasts toasts;
    PushService push;
    QStringList taps;
};

} // namespace

void TestPushService::feedsRaiseCountedToasts()
{
    PushFixture f;
    f.start();
    QVERIFY(f.log.contains(u"toasts.initialize Quenli"_qs));
    // A change pushed before the feeds are joined would reach no one, so both must be ready first.
    QVERIFY(waitUntil([&] { return f.realtime.isJoined(u"push-messages"_qs) && f.realtime.isJoined(u"push-dms"_qs); }));

    // Own messages and anything while focused raise nothing, and ask nothing.
    QCOMPARE(f.realtime.pushChange(u"messages"_qs, u"INSERT"_qs, channelMessage(u"me"_qs, u"mine"_qs)), 1);
    // The handlers are run to their end here, so a toast would already exist afterwards. No reply
    // is scripted yet either, and a request would show up in the counts below.
    f.push.setWindowFocused(true);
    runTask(f.push.handleChannelMessage(channelMessage(u"S"_qs, u"seen"_qs)));
    runTask(f.push.handleDirectMessage(directMessage(u"F"_qs, u"me"_qs, u"seen"_qs)));
    f.push.setWindowFocused(false);

    f.scriptChannelLookups(QString(), QString());
    f.realtime.pushChange(u"messages"_qs, u"INSERT"_qs, channelMessage(u"S"_qs, u"hello"_qs));
    QVERIFY(waitUntil([&] { return f.toasts.shown.size() == 1; }));
    // Counted from the start of the test, so the 4 also proves that the ignored messages before
    // sent no request.
    QCOMPARE(f.transport.requests().size(), 4); // channel, two modes, sender
    // A copy, since later toasts are added to the same list and could move its elements.
    const platform::Toast first = f.toasts.shown.first();
    QCOMPARE(first.tag, u"channel-C1"_qs);
    QCOMPARE(first.title, u"Ann \u2022 #general"_qs);
    QCOMPARE(first.body, u"hello"_qs);
    // Compared as parsed objects, so the order of the keys in the text doesn't matter.
    QCOMPARE(QJsonDocument::fromJson(first.payload.toUtf8()).object(),
        (QJsonObject { { u"channel_id"_qs, u"C1"_qs }, { u"server_id"_qs, u"S1"_qs } }));
    QCOMPARE(QFileInfo(first.imagePath).fileName(), u"notif_letter_A.png"_qs);
    QVERIFY(!first.silent);

    f.scriptChannelLookups(QString(), QString());
    f.realtime.pushChange(u"messages"_qs, u"INSERT"_qs, channelMessage(u"S"_qs, u"again"_qs));
    QVERIFY(waitUntil([&] { return f.toasts.shown.size() == 2; }));
    // The same tag ties the second toast to the first one's conversation, and the body changes
    // from the text to the count.
    QCOMPARE(f.toasts.shown[1].tag, u"channel-C1"_qs);
    QCOMPARE(f.toasts.shown[1].body, u"2 new messages"_qs);

    // Opening the channel clears its count and its toast.
    f.push.setActiveContext(u"C1"_qs, std::nullopt);
    QVERIFY(f.log.contains(u"toasts.remove channel-C1"_qs));
    QCOMPARE(f.push.pendingCount(u"channel-C1"_qs), 0);
    f.scriptChannelLookups(QString(), QString());
    // Counting starts again at one after the channel was opened, so the message text is shown and
    // not "3 new messages".
    f.realtime.pushChange(u"messages"_qs, u"INSERT"_qs, channelMessage(u"S"_qs, u"third"_qs));
    QVERIFY(waitUntil([&] { return f.toasts.shown.size() == 3; }));
    QCOMPARE(f.toasts.shown[2].body, u"third"_qs);

    // No row in dm_muted means that the friend isn't muted.
    f.transport.on("GET", u"/rest/v1/dm_muted?"_qs, 200, rows({}));
    f.scriptSender();
    f.realtime.pushChange(u"direct_messages"_qs, u"INSERT"_qs, directMessage(u"F"_qs, u"me"_qs, u"psst"_qs));
    QVERIFY(waitUntil([&] { return f.toasts.shown.size() == 4; }));
    // Direct messages are tagged by sender, separate from channel tags, and carry the friend alone
    // in their payload.
    QCOMPARE(f.toasts.shown[3].tag, u"dm-F"_qs);
    QCOMPARE(f.toasts.shown[3].title, u"Ann"_qs);
    QCOMPARE(f.toasts.shown[3].payload, u"{\"friend_id\":\"F\"}"_qs);
    QVERIFY(f.transport.unexpected().isEmpty());
    QVERIFY(f.zoneErrors.isEmpty());
}

void TestPushService::modePairs_data()
{
    QTest::addColumn<QString>("serverMode"); // empty: no row
    QTest::addColumn<QString>("channelMode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("toast");
    // Without any settings row a plain message raises a toast, just as with "all" on both levels.
    QTest::newRow("no settings") << QString() << QString() << u"hi"_qs << true;
    QTest::newRow("all, all") << u"all"_qs << u"all"_qs << u"hi"_qs << true;
    QTest::newRow("all, muted") << u"all"_qs << u"muted"_qs << u"hi"_qs << false;
    // A muted server wins over a channel set to "all".
    QTest::newRow("muted, all") << u"muted"_qs << u"all"_qs << u"hi"_qs << false;
    QTest::newRow("mentions, all, plain") << u"mentions"_qs << u"all"_qs << u"hi"_qs << false;
    QTest::newRow("mentions, all, mention") << u"mentions"_qs << u"all"_qs << u"hi @me_name"_qs << true;
    // @everyone counts as a mention, so it passes without containing the user's own name.
    QTest::newRow("mentions, all, everyone") << u"mentions"_qs << u"all"_qs << u"@everyone look"_qs << true;
    // Names are matched with their case: "@Me_Name" is no mention of me_name.
    QTest::newRow("mentions, all, other case") << u"mentions"_qs << u"all"_qs << u"@Me_Name"_qs << false;
    // The server's "mentions" decides alone, so the muted channel isn't consulted and the mention
    // gets through.
    QTest::newRow("mentions, muted, mention") << u"mentions"_qs << u"muted"_qs << u"@me_name"_qs << true;
    // With no server row the channel's own mode applies, here "mentions", and the text does name
    // the user.
    QTest::newRow("no server row, channel mentions") << QString() << u"mentions"_qs << u"@me_name hi"_qs << true;
    QTest::newRow("no server row, channel muted") << QString() << u"muted"_qs << u"hi"_qs << false;
}

void TestPushService::modePairs()
{
    QFETCH(QString, serverMode);
    QFETCH(QString, channelMode);
    QFETCH(QString, text);
    QFETCH(bool, toast);
    PushFixture f;
    f.start();
    // True when the mode in effect is "mentions", from the server or from a channel whose server
    // leaves the choice open. The own user name is then scripted; in the other rows a request for
    // it would be reported as unexpected.
    const bool mentions = serverMode == u"mentions"_qs || (serverMode.isEmpty() && channelMode == u"mentions"_qs)
        || (serverMode == u"all"_qs && channelMode == u"mentions"_qs);
    f.scriptChannelLookups(serverMode, channelMode, mentions);
    runTask(f.push.handleChannelMessage(channelMessage(u"S"_qs, text)));
    QCOMPARE(f.toasts.shown.size(), toast ? 1 : 0);
    // A server mode other than "all" decides alone.
    const bool channelAsked = serverMode.isEmpty() || serverMode == u"all"_qs;
    // Checks the request and not just the result: "mentions, muted" must ask 0 times for the
    // channel's mode, "all, muted" once.
    QCOMPARE(f.transport.count("GET", u"/rest/v1/channel_notification_settings"_qs), channelAsked ? 1 : 0);
    QVERIFY(f.transport.unexpected().isEmpty());
}

void TestPushService::textRules_data()
{
    QTest::addColumn<QJsonValue>("content");
    QTest::addColumn<bool>("inviteExists");
    QTest::addColumn<QString>("body");
    // A null content is replaced by the word "Attachment", so the toast has a body.
    QTest::newRow("attachment only") << QJsonValue(QJsonValue::Null) << false << u"Attachment"_qs;
    // The invite and its code are replaced in place, and the text before them stays.
    QTest::newRow("invite") << QJsonValue(u"hey invite:AbCd2345"_qs) << true << u"hey Invited you to join Foo"_qs;
    // The prefix matches in capitals and with a space after the colon. Both occurrences are
    // replaced, and the words and the "!" around them are kept.
    QTest::newRow("invite twice, spaced") << QJsonValue(u"INVITE: AbCd2345 and INVITE: AbCd2345!"_qs) << true
                                          << u"Invited you to join Foo and Invited you to join Foo!"_qs;
    // If the look-up finds no invite, the text is shown as it was written.
    QTest::newRow("unknown invite") << QJsonValue(u"hey invite:AbCd2345"_qs) << false << u"hey invite:AbCd2345"_qs;
    QTest::newRow("nine characters is no invite")
        << QJsonValue(u"invite:AbCd23456"_qs) << false << u"invite:AbCd23456"_qs;
}

void TestPushService::textRules()
{
    QFETCH(QJsonValue, content);
    QFETCH(bool, inviteExists);
    QFETCH(QString, body);
    PushFixture f;
    f.start();
    // Neither level has a settings row, so every text in the table raises a toast and the body
    // alone is under test.
    f.scriptChannelLookups(QString(), QString());
    if (inviteExists) {
        // The invite row carries its server as a nested object, whose name "Foo" ends up in the
        // toast.
        f.transport.on("POST", u"/rest/v1/rpc/lookup_invite"_qs, 200,
            oneRow({ { u"server_id"_qs, u"S9"_qs },
                { u"servers"_qs, QJsonObject { { u"id"_qs, u"S9"_qs }, { u"name"_qs, u"Foo"_qs } } } }));
    } else {
        f.transport.on("POST", u"/rest/v1/rpc/lookup_invite"_qs, 200, rows({}));
    }
    runTask(f.push.handleChannelMessage(channelMessage(u"S"_qs, content)));
    QCOMPARE(f.toasts.shown.size(), 1);
    QCOMPARE(f.toasts.shown.first().body, body);
}

void TestPushService::directMessageRules_data()
{
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("toast");
    QTest::newRow("to me") << u"me"_qs << false << true << true << true;
    // The feed can deliver a message whose recipient is another user; it must not raise a toast.
    QTest::newRow("to someone else") << u"other"_qs << false << true << true << false;
    QTest::newRow("muted friend") << u"me"_qs << true << true << true << false;
    QTest::newRow("notifications off") << u"me"_qs << false << false << true << false;
    // Turning the sound off keeps the toast and just makes it silent.
    QTest::newRow("sound off") << u"me"_qs << false << true << false << true;
}

void TestPushService::directMessageRules()
{
    QFETCH(QString, recipient);
    QFETCH(bool, muted);
    QFETCH(bool, enabled);
    QFETCH(bool, sound);
    QFETCH(bool, toast);
    PushFixture f;
    f.start();
    // Set after start(), so the service has to go by the preferences as they are when the message
    // arrives.
    f.preferences.setBool(QString(PushService::kEnabledKey), enabled);
    f.preferences.setBool(QString(PushService::kSoundKey), sound);
    // A row in dm_muted is what marks friend F as muted.
    f.transport.on("GET", u"/rest/v1/dm_muted?"_qs, 200, muted ? oneRow({ { u"friend_id"_qs, u"F"_qs } }) : rows({}));
    f.scriptSender();
    runTask(f.push.handleDirectMessage(directMessage(u"F"_qs, recipient, QJsonValue::Null)));
    QCOMPARE(f.toasts.shown.size(), toast ? 1 : 0);
    // Without a toast the list is empty and first() must not be called.
    if (toast) {
        QCOMPARE(f.toasts.shown.first().body, u"Attachment"_qs);
        QCOMPARE(f.toasts.shown.first().silent, !sound);
    }
}

void TestPushService::withoutToastsNothingIsAsked_data()
{
    QTest::addColumn<bool>("hasService");
    QTest::newRow("no toast service") << false;
    QTest::newRow("the toast service refuses") << true;
}

void TestPushService::withoutToastsNothingIsAsked()
{
    QFETCH(bool, hasService);
    PushFixture f;
    // Set before initialize() runs, so that the fake refuses from the start.
    f.toasts.available = false;
    // A second service on the fixture's client, built with or without toasts. The fixture's own
    // service isn't started here, so any request or channel would come from this one.
    PushService push(f.client, hasService ? &f.toasts : nullptr, f.preferences, f.zone, f.clock,
        { f.dir.path(), QString(), u"app.quenli.test"_qs });
    push.initialize(u"me"_qs);
    push.setWindowFocused(false);
    runTask(push.handleChannelMessage(channelMessage(u"S"_qs, u"hello"_qs)));
    runTask(push.handleDirectMessage(directMessage(u"F"_qs, u"me"_qs, u"psst"_qs)));
    // Without a way to show toasts the service must stay idle: no look-ups, no feed subscriptions
    // and no toasts, although the user is signed in and the window is unfocused.
    QVERIFY(f.transport.requests().isEmpty());
    QVERIFY(f.client.realtime().channels().isEmpty());
    QVERIFY(f.toasts.shown.isEmpty());
}

void TestPushService::callToast()
{
    PushFixture f;
    f.start();
    // Rings twice with a dismissal in between. The second toast must equal the first, with no
    // count in its body.
    for (int ring = 0; ring < 2; ++ring) {
        runTask(f.push.showCallNotification(u"Ann"_qs, u"F"_qs, u"FR1"_qs));
        f.push.dismissCallNotification(u"FR1"_qs);
    }
    QCOMPARE(f.toasts.shown.size(), 2);
    for (const platform::Toast &toast : f.toasts.shown) {
        QCOMPARE(toast.tag, u"call-FR1"_qs);
        QCOMPARE(toast.title, u"Incoming Call"_qs);
        QCOMPARE(toast.body, u"Ann is calling you"_qs);
        QCOMPARE(toast.payload, u"{\"friend_id\":\"F\"}"_qs);
        // A call shows the application icon given to the fixture, where a message toast shows the
        // sender's picture or letter.
        QCOMPARE(toast.imagePath, u"/opt/quenli/icon.ico"_qs);
    }
    QVERIFY(f.log.contains(u"toasts.remove call-FR1"_qs));
}

void TestPushService::clickRoutesThePayload_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QStringList>("taps");
    QTest::newRow("direct message") << u"{\"friend_id\":\"F\"}"_qs << QStringList { u"-|F|-"_qs };
    QTest::newRow("channel") << u"{\"channel_id\":\"C1\",\"server_id\":\"S1\"}"_qs << QStringList { u"C1|-|S1"_qs };
    // A null server is passed on as absent, the same as a missing key, and the channel is still
    // opened.
    QTest::newRow("channel without server")
        << u"{\"channel_id\":\"C1\",\"server_id\":null}"_qs << QStringList { u"C1|-|-"_qs };
    // From here on the payload holds no JSON object; such a click leads to no conversation.
    QTest::newRow("empty") << QString() << QStringList {};
    QTest::newRow("not an object") << u"[1,2]"_qs << QStringList {};
    QTest::newRow("not json") << u"channel-C1"_qs << QStringList {};
}

void TestPushService::clickRoutesThePayload()
{
    QFETCH(QString, payload);
    QFETCH(QStringList, taps);
    PushFixture f;
    f.start();
    f.toasts.click(payload);
    QVERIFY(f.log.contains(u"window.show"_qs)); // the window comes forward in any case
    QCOMPARE(f.taps, taps);
}

void TestPushService::startedByAClickOpensItsConversation()
{
    PushFixture f;
    // Has to be in place before start(), because the service picks it up while initializing.
    f.toasts.launchPayload = u"{\"channel_id\":\"C1\",\"server_id\":\"S1\"}"_qs;
    f.start();
    // No wait is needed: the tap has been reported by the time initialize() returns.
    QCOMPARE(f.taps, QStringList { u"C1|-|S1"_qs });
    QVERIFY(f.log.contains(u"window.show"_qs));
    // After the feeds were set up, so nothing that arrives next is missed.
    QVERIFY(f.log.calls.indexOf(u"toasts.initialize Quenli"_qs) < f.log.calls.indexOf(u"window.show"_qs));
    QVERIFY(waitUntil([&] { return f.realtime.isJoined(u"push-messages"_qs) && f.realtime.isJoined(u"push-dms"_qs); }));

    // Once per process: the next sign-in starts plainly.
    f.push.initialize(u"me"_qs);
    // Still the one tap from the first start, so the second initialize() must not open the
    // conversation again.
    QCOMPARE(f.taps.size(), 1);
}

void TestPushService::cleanupForgetsTheUser()
{
    PushFixture f;
    f.start();
    // The feed must be joined first, so that the server has something to see being left later.
    QVERIFY(waitUntil([&] { return f.realtime.isJoined(u"push-messages"_qs); }));
    // Raises a toast under the tag call-FR1, whose count must read 0 after cleanup.
    runTask(f.push.showCallNotification(u"Ann"_qs, u"F"_qs, u"FR1"_qs));
    f.transport.on("DELETE", u"/rest/v1/push_subscriptions?user_id=eq.me"_qs, 204);
    runTask(f.push.cleanup(u"me"_qs));
    // The filter on user_id limits the delete to this user's subscriptions, and it is sent exactly
    // once.
    QCOMPARE(f.transport.count("DELETE", u"/rest/v1/push_subscriptions?user_id=eq.me"_qs), 1);
    QVERIFY(!f.push.userId());
    QCOMPARE(f.push.pendingCount(u"call-FR1"_qs), 0);
    // The leave messages travel over the socket and may arrive after the cleanup task has
    // finished.
    QVERIFY(waitUntil([&] {
        return f.realtime.leaves().contains(u"push-messages"_qs) && f.realtime.leaves().contains(u"push-dms"_qs);
    }));
    // A failed delete is only logged.
    f.transport.on("DELETE", u"/rest/v1/push_subscriptions"_qs, 500, "{}");
    // This delete is answered with status 500; the task must still complete without passing an
    // error to the zone.
    runTask(f.push.unregisterToken(u"me"_qs));
    QVERIFY(f.zoneErrors.isEmpty());
}

void TestPushService::letterImages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file"); // empty: none
    // The first character is put in upper case, so "ann" and "Ann" share one image.
    QTest::newRow("latin") << u"ann"_qs << u"notif_letter_A.png"_qs;
    // Upper-casing isn't limited to ASCII: é becomes É, in the file name too.
    QTest::newRow("accented") << u"\u00e9lodie"_qs << u"notif_letter_\u00c9.png"_qs;
    QTest::newRow("digit") << u"7even"_qs << u"notif_letter_7.png"_qs;
    // Characters with a meaning in paths are written as "u" and their code point in hex, so "/"
    // (0x2F) gives "u2f". The dot, backslash and colon below follow the same rule.
    QTest::newRow("slash") << u"/etc"_qs << u"notif_letter_u2f.png"_qs;
    QTest::newRow("dot") << u"..x"_qs << u"notif_letter_u2e.png"_qs;
    QTest::newRow("backslash") << u"\\x"_qs << u"notif_letter_u5c.png"_qs;
    QTest::newRow("colon") << u":stream"_qs << u"notif_letter_u3a.png"_qs;
    // The emoji takes two UTF-16 units, but it is read as one code point, 1F600, and not cut in
    // half.
    QTest::newRow("emoji") << u"\U0001F600 joy"_qs << u"notif_letter_u1f600.png"_qs;
    // An empty name has no first character, so no image is made.
    QTest::newRow("empty") << QString() << QString();
}

void TestPushService::letterImages()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    // A new directory for each row, so the first call can't find a file left by another row.
    QTemporaryDir dir;
    QNetworkAccessManager network;
    core::SystemClock clock;
    NotificationImages images(network, clock, dir.path());
    const auto path = images.letterFile(name);
    QCOMPARE(path.has_value(), !file.isEmpty());
    if (!path)
        return;
    // The file must lie directly in the given directory, also for names such as "/etc" or "..x".
    QCOMPARE(QFileInfo(*path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    QCOMPARE(QFileInfo(*path).fileName(), file);
    const QImage image(*path);
    QCOMPARE(image.size(), QSize(128, 128));
    // The point (64, 4) is near the top of the middle column, inside the circle and clear of the
    // letter. The value is ARGB, with FF for fully opaque.
    QCOMPARE(image.pixel(64, 4), 0xFF2B2234u); // the circle
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // outside it
    QVERIFY(images.letterFile(name) == path); // drawn once, then reused
}
