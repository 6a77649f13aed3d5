/*
 * Drives the gateway's LiveKit token and extension webhook endpoints over HTTP, with expected rows
 * and calls checked through SQL and a stub extension. initTestCase builds the shared world: four
 * accounts, one server with its channels, a friendship and an installed extension. Later cases
 * look accounts up by a plain word, send a request as one of them and compare the status, then the
 * token's claims or what reached the stub. Since the database rows and the stub outlive a case,
 * one that changes them puts them back, and calls are counted relative to a starting number.
 */
#include "tst_server_functions.h"

#include "gateway/functions/webhook_target.h"
#include "gateway/jwt.h"
#include "support/coro_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QTest>

using namespace quenli::testing;
using quenli::gateway::jwt::verify;

void TestServerFunctions::initTestCase()
{
    // Qt Test runs none of the cases when initTestCase fails, so a gateway that does not start
    // shows up as one failure here.
    m_fixture = std::make_unique<GatewayFixture>();
    QString error;
    QVERIFY2(m_fixture->start(&error), qPrintable(error));
    // The words are the keys that data rows use for their callers. A new caller in a table needs
    // an entry here, because looking up an unknown key gives a default account instead of an
    // error.
    for (const char *name : { "owner", "member", "outsider", "friend" }) {
        m_accounts.insert(QString::fromLatin1(name), m_fixture->signUp(QString::fromLatin1(name)));
        QVERIFY(!m_accounts.value(QString::fromLatin1(name)).userId.isEmpty());
    }
    auto id = [&](const char *name) { return m_accounts.value(QString::fromLatin1(name)).userId; };
    m_serverId = m_fixture->sql(QStringLiteral("insert into public.servers (name, owner_id) values ('Hall', $1::uuid)"
                                               " returning id::text"),
        { id("owner") });
    // Only these two join the server. "outsider" and "friend" stay out, which the refusal rows
    // depend on.
    for (const char *name : { "owner", "member" })
        m_fixture->sql(
            QStringLiteral("insert into public.server_members (server_id, user_id) values ($1::uuid, $2::uuid)"),
            { m_serverId, id(name) });
    m_voiceId = m_fixture->sql(QStringLiteral("insert into public.channels (server_id, name, type)"
                                              " values ($1::uuid, 'Lounge', 'voice') returning id::text"),
        { m_serverId });
    m_textId = m_fixture->sql(QStringLiteral("insert into public.channels (server_id, name, type)"
                                             " values ($1::uuid, 'general', 'text') returning id::text"),
        { m_serverId });
    // Rooms whose rights the tests change: a voice channel and a text
    // channel the default role cannot see.
    m_grantsVoiceId = m_fixture->sql(QStringLiteral("insert into public.channels (server_id, name, type)"
                                                    " values ($1::uuid, 'Stage', 'voice') returning id::text"),
        { m_serverId });
    m_hiddenTextId = m_fixture->sql(QStringLiteral("insert into public.channels (server_id, name, type)"
                                                   " values ($1::uuid, 'staff', 'text') returning id::text"),
        { m_serverId });
    // PostgreSQL arrays count from one, so role_order[1] is the first role in the server's list.
    // The override goes on that role, not on a user.
    m_fixture->sql(QStringLiteral("insert into public.channel_permission_overrides (channel_id, role_id, deny)"
                                  " select $1::uuid, role_order[1], 1 from public.servers where id = $2::uuid"),
        { m_hiddenTextId, m_serverId });
    // The friend shares no server with the member, so a call between the two is allowed by this
    // row alone.
    m_fixture->sql(QStringLiteral("insert into public.friendships (requester_id, addressee_id, status)"
                                  " values ($1::uuid, $2::uuid, 'accepted')"),
        { id("member"), id("friend") });

    m_stub = std::make_unique<StubExtension>(m_fixture->url(), m_fixture->serviceKey());
    QVERIFY(m_stub->listen());
    m_botId = m_fixture->sql(QStringLiteral("insert into public.users (username, is_bot) values ('dicebot', true)"
                                            " returning id::text"));
    m_extensionId
        = m_fixture->sql(QStringLiteral("insert into public.extensions (name, webhook_url, status, bot_user_id)"
                                        " values ('Dice', $1, 'approved', $2::uuid) returning id::text"),
            { m_stub->webhookUrl().toString(), m_botId });
    // webhookForwardsWithTheCallerAsSender computes its expected signature with this same text, so
    // the two must change together.
    m_fixture->sql(QStringLiteral("insert into public.extension_secrets (extension_id, webhook_secret)"
                                  " values ($1::uuid, 'hook-secret')"),
        { m_extensionId });
    // This is the one command registered for the extension, which is why "nuke" is refused in
    // webhookRefusals.
    m_fixture->sql(QStringLiteral("insert into public.extension_slash_commands (extension_id, command, description)"
                                  " values ($1::uuid, 'roll', 'Rolls dice')"),
        { m_extensionId });
    m_fixture->sql(
        QStringLiteral("insert into public.server_extensions (server_id, extension_id) values ($1::uuid, $2::uuid)"),
        { m_serverId, m_extensionId });
}

// Turns the words used in data rows into room names, whose ids exist only once initTestCase has
// run. A word it does not know is returned unchanged, so "lobby" reaches the gateway as a room
// that does not exist.
QString TestServerFunctions::roomFor(const QString &name) const
{
    const QString a = m_accounts.value(QStringLiteral("member")).userId;
    const QString b = m_accounts.value(QStringLiteral("friend")).userId;
    if (name == u"voice")
        return m_voiceId;
    if (name == u"text")
        return m_textId;
    // A call's room name holds both user ids, the smaller text first. With ids "a1" and "b2" this
    // gives "dm-a1-b2" whoever is calling, while "reversed call" gives "dm-b2-a1".
    if (name == u"call")
        return QStringLiteral("dm-%1-%2").arg(std::min(a, b), std::max(a, b));
    if (name == u"reversed call")
        return QStringLiteral("dm-%1-%2").arg(std::max(a, b), std::min(a, b));
    return name;
}

void TestServerFunctions::liveKitTokenChecks_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("room");
    // False sends the owner's id in the body along with the caller's own access token, so the two
    // disagree.
    QTest::addColumn<bool>("ownId");
    QTest::addColumn<int>("status");

    QTest::newRow("member in voice") << QStringLiteral("member") << QStringLiteral("voice") << true << 200;
    QTest::newRow("owner in voice") << QStringLiteral("owner") << QStringLiteral("voice") << true << 200;
    QTest::newRow("outsider in voice") << QStringLiteral("outsider") << QStringLiteral("voice") << true << 403;
    QTest::newRow("text channel") << QStringLiteral("member") << QStringLiteral("text") << true << 403;
    QTest::newRow("someone else's id") << QStringLiteral("member") << QStringLiteral("voice") << false << 403;
    QTest::newRow("friend call") << QStringLiteral("friend") << QStringLiteral("call") << true << 200;
    // The caller is one of the two friends, so only the order of the ids is wrong. Refusing it
    // leaves a pair with a single room name.
    QTest::newRow("unsorted call") << QStringLiteral("friend") << QStringLiteral("reversed call") << true << 403;
    QTest::newRow("third party in call") << QStringLiteral("outsider") << QStringLiteral("call") << true << 403;
    QTest::newRow("no such room") << QStringLiteral("member") << QStringLiteral("lobby") << true << 403;
    QTest::newRow("signed out") << QString() << QStringLiteral("voice") << true << 401;
}

void TestServerFunctions::liveKitTokenChecks()
{
    QFETCH(QString, caller);
    QFETCH(QString, room);
    QFETCH(bool, ownId);
    // The "signed out" row has an empty caller, for which value() returns a default account and
    // therefore no access token.
    const Account account = m_accounts.value(caller);
    const QString userId = ownId ? account.userId : m_accounts.value(QStringLiteral("owner")).userId;
    const Reply reply = m_fixture->postJson(QStringLiteral("/functions/v1/livekit-token"),
        { { QStringLiteral("roomName"), roomFor(room) }, { QStringLiteral("userId"), userId },
            { QStringLiteral("username"), account.username }, { QStringLiteral("displayName"), account.username },
            { QStringLiteral("avatarPath"), QString() } },
        account.accessToken);
    QTEST(reply.status, "status");
    // Checks both directions at once: a success must carry a token string, and a refusal must not
    // carry one.
    QCOMPARE(reply.json().value(u"token").isString(), reply.status == 200);
}

void TestServerFunctions::liveKitTokenIsSignedForTheRoom()
{
    const Account member = m_accounts.value(QStringLiteral("member"));
    const QString avatar = QStringLiteral("avatars/%1/me.png").arg(member.userId);
    // The profile gets values that differ from those in the body below, so the claims show which
    // of the two the gateway used.
    m_fixture->sql(QStringLiteral("update public.users set display_name = 'Member Shown', avatar_path = $1"
                                  " where id = $2::uuid"),
        { avatar, member.userId });
    // The body's name and picture are not the caller's: the token shows the profile's.
    const Reply reply = m_fixture->postJson(QStringLiteral("/functions/v1/livekit-token"),
        { { QStringLiteral("roomName"), m_voiceId }, { QStringLiteral("userId"), member.userId },
            { QStringLiteral("username"), QStringLiteral("Owner") },
            { QStringLiteral("displayName"), QStringLiteral("Owner") },
            { QStringLiteral("avatarPath"), QStringLiteral("avatars/x.png") } },
        member.accessToken);
    // The profile is reset before the first check, because a failing QCOMPARE leaves the function
    // at once and would leave the changed name and picture to later cases.
    m_fixture->sql(QStringLiteral("update public.users set display_name = null, avatar_path = null"
                                  " where id = $1::uuid"),
        { member.userId });
    QCOMPARE(reply.status, 200);
    const QByteArray token = reply.json().value(u"token").toString().toLatin1();
    // Token times are whole seconds, while the fixture's clock gives microseconds:
    // 1'700'000'000'500'000 becomes 1'700'000'000. Using the fixture's clock keeps the expiry
    // check on the same time as the gateway under test.
    const qint64 now = m_fixture->clock.now().microseconds() / 1'000'000;
    // The token must fail under the project's secret. If it passed, a room token could also be
    // presented to the gateway as a user's access token.
    QVERIFY(!verify(token, m_fixture->config().jwtSecret, now).ok()); // not a project token
    const auto verified = verify(token, m_fixture->config().livekitSecret.toUtf8(), now);
    QVERIFY2(verified.ok(), qPrintable(verified.message));
    const QJsonObject claims = verified.claims;
    QCOMPARE(claims.value(u"iss").toString(), m_fixture->config().livekitKey);
    QCOMPARE(claims.value(u"sub").toString(), member.userId);
    QCOMPARE(claims.value(u"name").toString(), QStringLiteral("Member Shown"));
    QVERIFY(claims.value(u"exp").toInteger() > now);
    const QJsonObject video = claims.value(u"video").toObject();
    QCOMPARE(video.value(u"room").toString(), m_voiceId);
    QVERIFY(video.value(u"roomJoin").toBool() && video.value(u"canPublish").toBool()
        && video.value(u"canSubscribe").toBool());
    QCOMPARE(claims.value(u"metadata").toString(), avatar);
}

// What a token lets its holder publish follows the rights in the room's
// channel; a call between friends publishes everything.
void TestServerFunctions::liveKitGrantsFollowChannelRights_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("denied"); // permission names the default role loses in the channel
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("sources");
    // The order matters, as the test compares lists element by element. all.mid(1) drops the
    // microphone and keeps the other three, and all.mid(0, 2) keeps microphone and camera,
    // dropping both screen sources together.
    const QStringList all { QStringLiteral("microphone"), QStringLiteral("camera"), QStringLiteral("screen_share"),
        QStringLiteral("screen_share_audio") };
    QTest::newRow("nothing denied") << "voice"
                                    << "" << 200 << all;
    QTest::newRow("no speak") << "voice"
                              << "speak" << 200 << all.mid(1);
    QTest::newRow("no camera") << "voice"
                               << "camera" << 200 << QStringList { all.at(0), all.at(2), all.at(3) };
    QTest::newRow("no screen share") << "voice"
                                     << "screen_share" << 200 << all.mid(0, 2);
    QTest::newRow("listen only") << "voice"
                                 << "speak,camera,screen_share" << 200 << QStringList();
    // Losing "connect" or "view" refuses the token as a whole instead of shortening its sources.
    // The empty list in these rows is not compared, since the test stops after a refusal.
    QTest::newRow("no connect") << "voice"
                                << "connect" << 403 << QStringList();
    QTest::newRow("channel out of view") << "voice"
                                         << "view" << 403 << QStringList();
    QTest::newRow("friend call") << "call"
                                 << "" << 200 << all;
}

void TestServerFunctions::liveKitGrantsFollowChannelRights()
{
    QFETCH(QString, room);
    QFETCH(QString, denied);
    QFETCH(QStringList, sources);
    const Account member = m_accounts.value(QStringLiteral("member"));
    // The word "voice" means the separate grants channel here, not the one roomFor would return,
    // so the overrides written below do not touch the channel used by the other token cases.
    const QString roomName = room == u"call" ? roomFor(room) : m_grantsVoiceId;
    // Builds one deny mask from the names: "speak,camera" is split in two, each name becomes a bit
    // and bit_or joins them. An empty string becomes null through nullif, which yields no rows and
    // a null bit_or, and coalesce turns that into 0. On conflict the old mask is replaced, not
    // added to, so a row does not inherit the denials of the row before.
    m_fixture->sql(QStringLiteral("insert into public.channel_permission_overrides (channel_id, role_id, deny)"
                                  " select $1::uuid, s.role_order[1], coalesce((select bit_or(app.bit(b))"
                                  "     from unnest(string_to_array(nullif($2, ''), ',')) as b), 0)"
                                  "   from public.servers s where s.id = $3::uuid"
                                  " on conflict (channel_id, role_id) do update set deny = excluded.deny"),
        { m_grantsVoiceId, denied, m_serverId });
    const Reply reply = m_fixture->postJson(QStringLiteral("/functions/v1/livekit-token"),
        { { QStringLiteral("roomName"), roomName }, { QStringLiteral("userId"), member.userId },
            { QStringLiteral("username"), member.username }, { QStringLiteral("displayName"), member.username },
            { QStringLiteral("avatarPath"), QString() } },
        member.accessToken);
    QTEST(reply.status, "status");
    if (reply.status != 200)
        return;
    const QByteArray token = reply.json().value(u"token").toString().toLatin1();
    const auto verified
        = verify(token, m_fixture->config().livekitSecret.toUtf8(), m_fixture->clock.now().microseconds() / 1'000'000);
    QVERIFY2(verified.ok(), qPrintable(verified.message));
    const QJsonObject video = verified.claims.value(u"video").toObject();
    QStringList granted;
    for (const QJsonValue &source : video.value(u"canPublishSources").toArray())
        granted.append(source.toString());
    // Compares content and order, so the gateway has to list the sources in the order of the
    // table.
    QCOMPARE(granted, sources);
    // LiveKit reads an empty source list as no restriction, so "listen only" also needs canPublish
    // to be false. An empty canPublishSources by itself would let the holder publish everything.
    QCOMPARE(video.value(u"canPublish").toBool(), !sources.isEmpty());
    QVERIFY(video.value(u"roomJoin").toBool() && video.value(u"canSubscribe").toBool());
}

// Posts an event for the test extension as the given caller and returns the gateway's reply, not
// the extension's. An empty serverId stands for the shared server, and a default account makes the
// request a signed-out one.
Reply TestServerFunctions::invokeWebhook(
    const Account &caller, const QString &event, const QJsonObject &data, const QString &serverId)
{
    return m_fixture->postJson(QStringLiteral("/functions/v1/extension-webhook"),
        { { QStringLiteral("event"), event },
            { QStringLiteral("server_id"), serverId.isEmpty() ? m_serverId : serverId },
            { QStringLiteral("extension_id"), m_extensionId }, { QStringLiteral("data"), data } },
        caller.accessToken);
}

void TestServerFunctions::webhookForwardsWithTheCallerAsSender()
{
    m_stub->setReplyStatus(200);
    // The stub keeps its calls from one case to the next, so the checks count from here instead of
    // from zero.
    const qsizetype before = m_stub->calls().size();
    const Account member = m_accounts.value(QStringLiteral("member"));
    // The body claims to come from the owner while the token is the member's. The extension must
    // be told the member's id, or a caller could act in another user's name.
    const QString forged = m_accounts.value(QStringLiteral("owner")).userId;
    const Reply reply = invokeWebhook(member, QStringLiteral("slash_command"),
        { { QStringLiteral("command"), QStringLiteral("roll") }, { QStringLiteral("args"), QStringLiteral("2d6") },
            { QStringLiteral("channel_id"), m_textId }, { QStringLiteral("user_id"), forged } });
    QCOMPARE(reply.status, 200);
    QCOMPARE(m_stub->calls().size(), before + 1);
    // The reads through this reference all come before the second invocation below, which adds
    // another call to the stub's record.
    const StubExtension::Call &call = m_stub->calls().last();
    QCOMPARE(call.json.value(u"event").toString(), QStringLiteral("slash_command"));
    QCOMPARE(call.json.value(u"server_id").toString(), m_serverId);
    const QJsonObject data = call.json.value(u"data").toObject();
    QCOMPARE(data.value(u"user_id").toString(), member.userId);
    QCOMPARE(data.value(u"args").toString(), QStringLiteral("2d6"));

    // The signed text is the timestamp header, a dot and the raw body: timestamp 1700 with body {}
    // signs "1700.{}". The bytes are taken as received, because writing the parsed JSON out again
    // could change spacing or key order and so the hash. Covering the timestamp ties a signature
    // to the time sent with it.
    const QByteArray expected = "sha256="
        + QMessageAuthenticationCode::hash(
            call.header("x-quenli-timestamp") + '.' + call.body, "hook-secret", QCryptographicHash::Sha256)
              .toHex();
    QCOMPARE(call.header("x-quenli-signature"), expected);

    // A panel event goes out without a command or channel_id, both of which the slash command
    // above carried.
    QCOMPARE(
        invokeWebhook(member, QStringLiteral("panel.button_click"),
            { { QStringLiteral("button_id"), QStringLiteral("reroll") }, { QStringLiteral("values"), QJsonObject() } })
            .status,
        200);
    QCOMPARE(m_stub->calls().size(), before + 2);
}

void TestServerFunctions::webhookRefusals_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("channel"); // text, hidden (out of the caller's view) or foreign
    QTest::addColumn<int>("status");

    // Apart from what its name says, a row is a request that should pass, so the status can be put
    // down to one check. The outsider, for example, sends a known event with its button id.
    QTest::newRow("not a member") << QStringLiteral("outsider") << QStringLiteral("panel.button_click") << QString()
                                  << "text" << 403;
    QTest::newRow("unknown command") << QStringLiteral("member") << QStringLiteral("slash_command")
                                     << QStringLiteral("nuke") << "text" << 403;
    QTest::newRow("channel of another server")
        << QStringLiteral("member") << QStringLiteral("slash_command") << QStringLiteral("roll") << "foreign" << 403;
    QTest::newRow("channel out of view") << QStringLiteral("member") << QStringLiteral("slash_command")
                                         << QStringLiteral("roll") << "hidden" << 403;
    // An event name the gateway does not know is a malformed request, hence 400, while the rows
    // above name known events the caller may not send and get 403.
    QTest::newRow("unknown event") << QStringLiteral("member") << QStringLiteral("server.delete") << QString() << "text"
                                   << 400;
    QTest::newRow("signed out") << QString() << QStringLiteral("panel.button_click") << QString() << "text" << 401;
}

void TestServerFunctions::webhookRefusals()
{
    QFETCH(QString, caller);
    QFETCH(QString, event);
    QFETCH(QString, command);
    QFETCH(QString, channel);
    const qsizetype before = m_stub->calls().size();
    // The "foreign" id is a well-formed UUID that belongs to no channel of this server, so it gets
    // past parsing and is refused for where it points.
    const QString channelId = channel == u"text" ? m_textId
        : channel == u"hidden"                   ? m_hiddenTextId
                                                 : QStringLiteral("00000000-0000-4000-8000-000000000000");
    // One body serves both kinds of event, with the command left empty in the panel rows.
    const QJsonObject data { { QStringLiteral("command"), command }, { QStringLiteral("channel_id"), channelId },
        { QStringLiteral("button_id"), QStringLiteral("b") } };
    const Reply reply = invokeWebhook(m_accounts.value(caller), event, data);
    QTEST(reply.status, "status");
    // The status alone would not show that the event was held back. An unchanged count proves that
    // the refusal came before any delivery.
    QCOMPARE(m_stub->calls().size(), before);
}

void TestServerFunctions::webhookFailureOfTheExtension()
{
    const Account member = m_accounts.value(QStringLiteral("member"));
    m_stub->setReplyStatus(500);
    // The extension's own 500 is not passed on. The caller gets 502, which puts the failure behind
    // the gateway and not in it.
    QCOMPARE(invokeWebhook(
                 member, QStringLiteral("panel.input_submit"), { { QStringLiteral("input_id"), QStringLiteral("i") } })
                 .status,
        502);
    // The stub answers normally again before the next part, so the 403 there can come only from
    // the disabled installation.
    m_stub->setReplyStatus(200);
    // A disabled installation takes no events.
    m_fixture->sql(QStringLiteral("update public.server_extensions set enabled = false where server_id = $1::uuid"),
        { m_serverId });
    const qsizetype before = m_stub->calls().size();
    QCOMPARE(invokeWebhook(
                 member, QStringLiteral("panel.button_click"), { { QStringLiteral("button_id"), QStringLiteral("b") } })
                 .status,
        403);
    QCOMPARE(m_stub->calls().size(), before);
    // Later cases send events through the same installation and would get 403 if it stayed
    // disabled.
    m_fixture->sql(QStringLiteral("update public.server_extensions set enabled = true where server_id = $1::uuid"),
        { m_serverId });
}

void TestServerFunctions::webhookRedirectIsAFailedDelivery_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("302 (would become a GET)") << 302;
    QTest::newRow("307 (would repeat the signed POST)") << 307;
    QTest::newRow("308") << 308;
}

void TestServerFunctions::webhookRedirectIsAFailedDelivery()
{
    QFETCH(int, status);
    // A second listener serves as the redirect's target. If the gateway followed the Location
    // header, the request would turn up in this one's record.
    StubExtension elsewhere(m_fixture->url(), m_fixture->serviceKey());
    QVERIFY(elsewhere.listen());
    m_stub->setReplyStatus(status);
    m_stub->setReplyLocation(elsewhere.webhookUrl().toEncoded());
    const qsizetype before = m_stub->calls().size();
    const Reply reply = invokeWebhook(m_accounts.value(QStringLiteral("member")), QStringLiteral("panel.button_click"),
        { { QStringLiteral("button_id"), QStringLiteral("b") } });
    // The shared stub is put back before the checks, since a failing one returns at once and later
    // deliveries would then be redirected as well.
    m_stub->setReplyStatus(200);
    m_stub->setReplyLocation({});
    QCOMPARE(reply.status, 502);
    // Exactly one more call means that the gateway neither skipped the delivery nor tried it again
    // after the redirect.
    QCOMPARE(m_stub->calls().size(), before + 1);
    QVERIFY(elsewhere.calls().isEmpty());
}

// Without the development setting, a webhook naming the gateway's own
// machine (by address or by a name that resolves there) is never called.
void TestServerFunctions::webhookOnAPrivateAddressIsRefused()
{
    // A second gateway runs beside the shared one, because this setting would stop deliveries to
    // the stub in the other cases. The case works only if both use the same database and accept
    // the same access tokens: rows are changed through m_fixture and the member signed up there.
    GatewayFixture strict;
    // The setting is changed before start(), so the gateway comes up with it.
    strict.settings().privateWebhooks = false;
    QString error;
    QVERIFY2(strict.start(&error), qPrintable(error));
    const QString original = m_stub->webhookUrl().toString();
    QString byName = original;
    byName.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    const qsizetype before = m_stub->calls().size();
    for (const QString &url : { original, byName }) {
        m_fixture->sql(QStringLiteral("update public.extensions set webhook_url = $1 where id = $2::uuid"),
            { url, m_extensionId });
        const Reply reply = strict.postJson(QStringLiteral("/functions/v1/extension-webhook"),
            { { QStringLiteral("event"), QStringLiteral("panel.button_click") },
                { QStringLiteral("server_id"), m_serverId }, { QStringLiteral("extension_id"), m_extensionId },
                { QStringLiteral("data"), QJsonObject { { QStringLiteral("button_id"), QStringLiteral("b") } } } },
            m_accounts.value(QStringLiteral("member")).accessToken);
        // A delivery that was tried and failed gives 502 too, so the message is what shows that
        // the address itself was turned down.
        QCOMPARE(reply.status, 502);
        QCOMPARE(
            reply.json().value(u"error").toString(), QStringLiteral("The extension's webhook address is not allowed"));
    }
    // The stub's real URL goes back into the shared row, which later webhook cases read.
    m_fixture->sql(QStringLiteral("update public.extensions set webhook_url = $1 where id = $2::uuid"),
        { original, m_extensionId });
    QCOMPARE(m_stub->calls().size(), before);
}

// Rows sit inside and just outside the reserved ranges, so a prefix of the wrong length shows up
// as a failure.
void TestServerFunctions::privateAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("isPrivate");
    QTest::newRow("loopback") << "127.0.0.1" << true;
    QTest::newRow("loopback, far end") << "127.255.0.9" << true;
    QTest::newRow("unspecified") << "0.0.0.0" << true;
    QTest::newRow("10/8") << "10.1.2.3" << true;
    QTest::newRow("172.16/12") << "172.31.255.1" << true;
    // A /12 fixes the upper four bits of the second number, so 172.16/12 runs from 172.16 to
    // 172.31. The row above is in its last block and this one in the first block after it.
    QTest::newRow("172.32 is public") << "172.32.0.1" << false;
    QTest::newRow("192.168/16") << "192.168.1.1" << true;
    QTest::newRow("link-local (cloud metadata)") << "169.254.169.254" << true;
    // The range is 100.64/10, with second numbers from 64 to 127. It is set aside for carrier
    // networks and is not reachable as a public address.
    QTest::newRow("shared address space") << "100.64.0.1" << true;
    QTest::newRow("multicast") << "239.1.1.1" << true;
    QTest::newRow("broadcast") << "255.255.255.255" << true;
    QTest::newRow("public v4") << "93.184.216.34" << false;
    QTest::newRow("v6 loopback") << "::1" << true;
    QTest::newRow("v6 unspecified") << "::" << true;
    QTest::newRow("v6 link-local") << "fe80::1" << true;
    QTest::newRow("v6 unique local") << "fd12:3456::1" << true;
    // A mapped address carries an IPv4 address in its last 32 bits and has to be judged by that
    // one. Otherwise loopback written in IPv6 form would count as public.
    QTest::newRow("v4-mapped loopback") << "::ffff:127.0.0.1" << true;
    QTest::newRow("v4-mapped private") << "::ffff:10.0.0.1" << true;
    QTest::newRow("public v6") << "2606:4700::1111" << false;
}

void TestServerFunctions::privateAddresses()
{
    QFETCH(QString, address);
    // Calls the check directly, without a gateway or name lookup. QTEST takes the expected value
    // from the isPrivate column of the current row.
    QTEST(quenli::gateway::functions::isPrivateAddress(QHostAddress(address)), "isPrivate");
}

void TestServerFunctions::webhookEventDataIsBounded()
{
    const qsizetype before = m_stub->calls().size();
    const Account member = m_accounts.value(QStringLiteral("member"));
    // This is 40,960 characters of one byte each. The body holds it twice, in value and in values,
    // so the event data comes to more than 80,000 bytes.
    const QString huge(40 * 1024, u'x');
    const Reply reply = invokeWebhook(member, QStringLiteral("panel.input_submit"),
        { { QStringLiteral("input_id"), QStringLiteral("i") }, { QStringLiteral("value"), huge },
            { QStringLiteral("values"), QJsonObject { { QStringLiteral("i"), huge } } } });
    QCOMPARE(reply.status, 413);
    // Oversized data has to be stopped in the gateway, before anything is sent to the extension.
    QCOMPARE(m_stub->calls().size(), before);
    // A long but ordinary text still goes through.
    QCOMPARE(
        invokeWebhook(member, QStringLiteral("panel.input_submit"),
            { { QStringLiteral("input_id"), QStringLiteral("i") }, { QStringLiteral("value"), QString(4000, u'y') } })
            .status,
        200);
    QCOMPARE(m_stub->calls().size(), before + 1);
}

void TestServerFunctions::stubExtensionPostsThroughTheGateway()
{
    const QString channel = m_textId;
    const QString server = m_serverId;
    const QString extension = m_extensionId;
    const QString bot = m_botId;
    QList<int> statuses;
    // The script runs when the webhook reaches the stub and posts back to the gateway while that
    // request is still open, so the gateway must serve both at once. The ids are captured by copy,
    // while statuses is a reference to the local list above.
    m_stub->setScript([&, channel, server, extension, bot](const StubExtension::Call &) -> QCoro::Task<> {
        // Arguments built outside co_await: GCC mishandles temporaries inside one.
        const QString content = QStringLiteral(":::embed\n{\"title\":\"7\"}\n:::");
        const QJsonObject state { { QStringLiteral("title"), QStringLiteral("Dice") } };
        const int posted = co_await m_stub->postBotMessage(channel, bot, content);
        const int stored = co_await m_stub->postPanelState(server, extension, state);
        statuses << posted << stored;
    });
    const Reply reply = invokeWebhook(m_accounts.value(QStringLiteral("member")), QStringLiteral("slash_command"),
        { { QStringLiteral("command"), QStringLiteral("roll") }, { QStringLiteral("args"), QString() },
            { QStringLiteral("channel_id"), m_textId } });
    // The script is removed before the checks can leave the function, because it refers to
    // statuses, which ends with this case. A later webhook would otherwise write to a list that is
    // gone.
    m_stub->setScript({});
    QCOMPARE(reply.status, 200);
    // Message first, panel state second, both created. Reading the list at this point relies on
    // the stub finishing its script before it answers the webhook.
    QCOMPARE(statuses, (QList<int> { 201, 201 }));
    // Counts all messages by the bot, not just this one, so another case that posts as the bot
    // would have to change the expected number.
    QCOMPARE(
        m_fixture->sql(QStringLiteral("select count(*) from public.messages where user_id::text = $1"), { m_botId }),
        QStringLiteral("1"));
    // The script named no user when it stored the state, so the row is looked for with a null
    // user_id.
    QCOMPARE(m_fixture->sql(QStringLiteral("select state->>'title' from public.extension_panel_states"
                                           " where server_id::text = $1 and user_id is null"),
                 { m_serverId }),
        QStringLiteral("Dice"));
}

void TestServerFunctions::unknownFunctionIsTheRelaysAnswer()
{
    const Reply reply = m_fixture->postJson(QStringLiteral("/functions/v1/no-such-function"), {});
    // The header separates this 404, given because no such function exists, from a 404 that a
    // function might return itself.
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.headers.value("x-relay-error"), QByteArray("true"));
    // Blank apikey and Authorization headers leave the request without a key. Login itself would
    // answer 400 to an empty object, as it does for missing fields, so 401 shows that the request
    // was stopped before reaching it.
    const Reply noKey = m_fixture->send(
        "POST", QStringLiteral("/functions/v1/login"), "{}", {}, { { "apikey", "" }, { "Authorization", "" } });
    QCOMPARE(noKey.status, 401);
}
