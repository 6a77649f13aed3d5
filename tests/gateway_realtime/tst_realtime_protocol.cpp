/*
 * Runs a gateway and talks to it as a Phoenix client would, checking handshake errors, join
 * replies, leaves, both framings and token expiry. The tests open their own clients on one shared
 * fixture, then look up an answer by the ref that `send` returned, or take a pushed frame by topic
 * and event. A taken frame is gone from the client, so the order of `take` calls matters when two
 * frames look alike. The fixture's clock is shared too, and `expiredTokenEndsTheChannel` moves it
 * forward for whatever runs after it.
 */
#include "tst_realtime_protocol.h"

#include "phoenix_client.h"

#include "gateway/jwt.h"
#include "support/coro_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace quenli::testing;

namespace {

// Builds a join config with one binding for all events on public.messages. An empty filter leaves
// the key out altogether instead of sending an empty string, so `messagesConfig({})` asks for the
// whole table.
QJsonObject messagesConfig(const QString &filter)
{
    QJsonObject binding { { QStringLiteral("event"), QStringLiteral("*") },
        { QStringLiteral("schema"), QStringLiteral("public") },
        { QStringLiteral("table"), QStringLiteral("messages") } };
    if (!filter.isEmpty())
        binding.insert(QStringLiteral("filter"), filter);
    return { { QStringLiteral("postgres_changes"), QJsonArray { binding } } };
}

} // namespace

// Qt Test runs this once, before the tests and their data tables, and a failure here keeps them
// from running. That is why they use m_fixture without checking it.
void TestRealtimeProtocol::initTestCase()
{
    m_fixture = std::make_unique<RealtimeFixture>();
    QString error;
    QVERIFY2(m_fixture->start(&error), qPrintable(error));
    m_community = m_fixture->newCommunity();
}

void TestRealtimeProtocol::cleanupTestCase()
{
    m_fixture.reset();
}

// Each row has one thing wrong. KEY stands for the real anon key, put in when the row runs: the
// unknown version row needs a good key so that the version is what gets refused.
void TestRealtimeProtocol::handshakeRefusesBadKeys_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("no key") << QStringLiteral("vsn=1.0.0") << 401 << QStringLiteral("API key is missing");
    QTest::newRow("not a token") << QStringLiteral("apikey=abc&vsn=1.0.0") << 401
                                 << QStringLiteral("The token provided is not a valid JWT");
    QTest::newRow("unknown version") << QStringLiteral("apikey=KEY&vsn=9.9.9") << 400
                                     << QStringLiteral("Unsupported protocol version: 9.9.9");
}

// Sends the same bad query twice: as a plain GET, where status and JSON error can be read, and as
// a WebSocket upgrade, where only the failure to open is checked.
void TestRealtimeProtocol::handshakeRefusesBadKeys()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QString, error);
    // `replace` changes the string in place, so each use works on its own copy of `query`. It is
    // case-sensitive: in "apikey=KEY&vsn=9.9.9" only the value is replaced and the name `apikey`
    // stays.
    const auto [code, body] = m_fixture->get(QStringLiteral("/realtime/v1/websocket?")
        + QString(query).replace(QStringLiteral("KEY"), m_fixture->anonKey()));
    QCOMPARE(code, status);
    QCOMPARE(QJsonDocument::fromJson(body).object().value(u"error").toString(), error);

    // A WebSocket client is turned away the same way.
    PhoenixClient client;
    QUrl url = m_fixture->url();
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/realtime/v1/websocket"));
    url.setQuery(QString(query).replace(QStringLiteral("KEY"), m_fixture->anonKey()));
    client.socket().open(url);
    QVERIFY(waitUntil([&] { return client.socket().state() == QAbstractSocket::UnconnectedState; }));
    QVERIFY(!client.isOpen());
}

void TestRealtimeProtocol::heartbeatAndUnmatchedTopics()
{
    PhoenixClient client;
    QVERIFY(client.open(m_fixture->url(), m_fixture->anonKey()));
    const QString beat = client.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
    const std::optional<Frame> reply = client.replyTo(beat);
    QVERIFY(reply);
    QCOMPARE(reply->topic, QStringLiteral("phoenix"));
    QCOMPARE(reply->status(), QStringLiteral("ok"));
    QCOMPARE(reply->response(), QJsonObject());
    QVERIFY2(reply->joinRef.isEmpty(), "version 1 frames carry no join_ref");

    const QString stray = client.send(QStringLiteral("realtime:never-joined"), QStringLiteral("broadcast"), {});
    const std::optional<Frame> unmatched = client.replyTo(stray);
    QVERIFY(unmatched);
    QCOMPARE(unmatched->status(), QStringLiteral("error"));
    QCOMPARE(unmatched->response().value(u"reason").toString(), QStringLiteral("unmatched topic"));

    // Leaving what was never joined is fine.
    const QString leave = client.send(QStringLiteral("realtime:never-joined"), QStringLiteral("phx_leave"), {});
    QCOMPARE(client.replyTo(leave)->status(), QStringLiteral("ok"));

    // Garbage is ignored, the socket stays usable.
    client.sendRaw(QStringLiteral("{not json"));
    // Valid JSON, but in the array shape of version 2 (join_ref, ref, topic, event, payload) on a
    // version 1 socket, so it counts as garbage too.
    client.sendRaw(QStringLiteral(R"(["1","2","phoenix","heartbeat",{}])"));
    const QString again = client.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
    QVERIFY(client.replyTo(again));
}

// Joins with three bindings, of which the first and third are equal. Duplicates are not merged in
// the reply: three come back for three sent, and the two equal ones share an id.
void TestRealtimeProtocol::joinReplyListsBindingIds()
{
    PhoenixClient client;
    QVERIFY(client.open(m_fixture->url(), m_fixture->anonKey()));
    const QString filter = QStringLiteral("channel_id=eq.") + m_community.channelX;
    QJsonObject config = messagesConfig(filter);
    QJsonArray bindings = config.value(u"postgres_changes").toArray();
    bindings.append(QJsonObject { { QStringLiteral("event"), QStringLiteral("DELETE") },
        { QStringLiteral("schema"), QStringLiteral("public") },
        { QStringLiteral("table"), QStringLiteral("server_members") } });
    bindings.append(bindings.at(0)); // the same parameters again
    config.insert(QStringLiteral("postgres_changes"), bindings);

    const Frame reply = client.join(QStringLiteral("room"), config, m_fixture->tokenFor(m_community.bob));
    QCOMPARE(reply.status(), QStringLiteral("ok"));
    const QJsonArray granted = reply.response().value(u"postgres_changes").toArray();
    QCOMPARE(granted.size(), 3);
    for (qsizetype i = 0; i < granted.size(); ++i) {
        // `entry` is a copy, so taking the id out leaves `granted` whole for the comparisons after
        // the loop. What remains must equal what was sent, so an added key, such as an empty
        // filter, would fail here.
        QJsonObject entry = granted.at(i).toObject();
        QVERIFY(entry.value(u"id").isDouble());
        entry.remove(QStringLiteral("id"));
        QCOMPARE(entry, bindings.at(i).toObject()); // the same keys as sent, in order
    }
    QCOMPARE(granted.at(0).toObject().value(u"id"), granted.at(2).toObject().value(u"id"));
    QVERIFY(granted.at(0).toObject().value(u"id") != granted.at(1).toObject().value(u"id"));

    // The join reply says only that the channel is joined. Whether changes can be followed comes
    // in this separate `system` frame, which is why the `bans` join below is "ok" and still gets
    // an error.
    const std::optional<Frame> system = client.take(QStringLiteral("room"), QStringLiteral("system"));
    QVERIFY(system);
    QCOMPARE(system->payload.value(u"extension").toString(), QStringLiteral("postgres_changes"));
    QCOMPARE(system->payload.value(u"status").toString(), QStringLiteral("ok"));
    QCOMPARE(system->payload.value(u"message").toString(), QStringLiteral("Subscribed to PostgreSQL"));
    QCOMPARE(system->payload.value(u"channel").toString(), QStringLiteral("room"));

    // A table outside the publication joins, and says it cannot follow it.
    const QJsonObject unpublished { { QStringLiteral("postgres_changes"),
        QJsonArray { QJsonObject { { QStringLiteral("event"), QStringLiteral("*") },
            { QStringLiteral("schema"), QStringLiteral("public") },
            { QStringLiteral("table"), QStringLiteral("server_bans") } } } } };
    QCOMPARE(client.join(QStringLiteral("bans"), unpublished, {}).status(), QStringLiteral("ok"));
    const std::optional<Frame> refusal = client.take(QStringLiteral("bans"), QStringLiteral("system"));
    QVERIFY(refusal);
    QCOMPARE(refusal->payload.value(u"status").toString(), QStringLiteral("error"));
    QVERIFY(refusal->payload.value(u"message").toString().startsWith(u"Unable to subscribe to changes"));
}

// Rows leave the token or the filter empty when it is not what they test, so each join has a
// single reason to be refused.
void TestRealtimeProtocol::joinRefusesBadTokensAndFilters_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("reason");

    const RealtimeFixture &fixture = *m_fixture;
    // `exp` in a JWT counts seconds. It is worked out from the fixture's clock, not the system
    // time.
    const qint64 now = fixture.clock.now().microseconds() / 1'000'000;
    QTest::newRow("no topic name") << QString() << QString() << QString()
                                   << QStringLiteral("TopicNameRequired: You must provide a topic name");
    // With -12, `exp` lies 12 seconds before the fixture's now. The token is made while the table
    // is built, before the rows run, so "12 seconds ago" holds only if that clock stands still in
    // between.
    QTest::newRow("expired token") << QStringLiteral("t") << fixture.tokenFor(m_community.bob, -12) << QString()
                                   << QStringLiteral("InvalidJWTToken: Token has expired 12 seconds ago");
    QTest::newRow("foreign signature") << QStringLiteral("t")
                                       << QString::fromUtf8(quenli::gateway::jwt::sign(
                                              { { QStringLiteral("role"), QStringLiteral("anon") },
                                                  { QStringLiteral("exp"), now + 60 } },
                                              QByteArrayLiteral("another secret")))
                                       << QString()
                                       << QStringLiteral("InvalidJWTToken: Failed to validate JWT signature");
    QTest::newRow("no exp") << QStringLiteral("t")
                            << fixture.sign({ { QStringLiteral("role"), QStringLiteral("authenticated") } })
                            << QString()
                            << QStringLiteral("InvalidJWTToken: Fields `role` and `exp` are required in JWT");
    QTest::newRow("garbage token") << QStringLiteral("t") << QStringLiteral("x.y") << QString()
                                   << QStringLiteral("InvalidJWTToken: The token provided is not a valid JWT");
    // The last two rows fail on the filter. The column must exist in the table and the value must
    // fit its type, so 42 is refused for a uuid column at join time.
    QTest::newRow("filter on unknown column") << QStringLiteral("t") << QString() << QStringLiteral("nope=eq.1")
                                              << QStringLiteral("Error parsing `filter` params: column \"nope\" does "
                                                                "not exist in public.messages");
    QTest::newRow("filter value of the wrong type")
        << QStringLiteral("t") << QString() << QStringLiteral("channel_id=eq.42")
        << QStringLiteral("Error parsing `filter` params: invalid input for type uuid: \"42\"");
}

void TestRealtimeProtocol::joinRefusesBadTokensAndFilters()
{
    QFETCH(QString, topic);
    QFETCH(QString, token);
    QFETCH(QString, filter);
    QFETCH(QString, reason);
    PhoenixClient client;
    QVERIFY(client.open(m_fixture->url(), m_fixture->anonKey()));
    const Frame reply = client.join(topic, messagesConfig(filter), token);
    QCOMPARE(reply.status(), QStringLiteral("error"));
    QCOMPARE(reply.response().value(u"reason").toString(), reason);
    // Not joined: a later message on it is unmatched.
    const QString ref = client.send(QStringLiteral("realtime:") + topic, QStringLiteral("broadcast"), {});
    QCOMPARE(client.replyTo(ref)->response().value(u"reason").toString(), QStringLiteral("unmatched topic"));
}

// The filter sent is "channel_id=eq.dm-a-b". Everything after "eq." is the value, dashes included,
// and it is no uuid, so the join is refused with the value quoted back.
void TestRealtimeProtocol::callRoomWatchIsRefusedAndTheSocketStays()
{
    // Voice rows are watched per room; a call room ("dm-…") is no channel id.
    PhoenixClient client;
    QVERIFY(client.open(m_fixture->url(), m_fixture->anonKey()));
    const QString room = QStringLiteral("dm-a-b");
    const QJsonObject binding { { QStringLiteral("event"), QStringLiteral("*") },
        { QStringLiteral("schema"), QStringLiteral("public") },
        { QStringLiteral("table"), QStringLiteral("voice_participants") },
        { QStringLiteral("filter"), QStringLiteral("channel_id=eq.") + room } };
    const Frame reply = client.join(QStringLiteral("voice-participants-") + room,
        { { QStringLiteral("postgres_changes"), QJsonArray { binding } } }, {});
    QCOMPARE(reply.status(), QStringLiteral("error"));
    QCOMPARE(reply.response().value(u"reason").toString(),
        QStringLiteral("Error parsing `filter` params: invalid input for type uuid: \"dm-a-b\""));
    const QString beat = client.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
    QCOMPARE(client.replyTo(beat)->status(), QStringLiteral("ok"));
    QCOMPARE(client.join(QStringLiteral("lobby"), {}, {}).status(), QStringLiteral("ok"));
}

void TestRealtimeProtocol::leaveClosesAndStaleMessagesAreIgnored()
{
    PhoenixClient client;
    QVERIFY(client.open(m_fixture->url(), m_fixture->anonKey()));
    // With `ack` an accepted broadcast is answered, so the missing answer to the stale one shows
    // that it was dropped; without it silence would prove nothing.
    const QJsonObject config { { QStringLiteral("broadcast"), QJsonObject { { QStringLiteral("ack"), true } } } };
    QCOMPARE(client.join(QStringLiteral("lobby"), config, {}).status(), QStringLiteral("ok"));
    const QString joinRef = client.joinRefOf(QStringLiteral("lobby"));

    // A message stamped with another join's ref is dropped without a reply.
    const QString stale = client.send(QStringLiteral("realtime:lobby"), QStringLiteral("broadcast"),
        { { QStringLiteral("type"), QStringLiteral("broadcast") }, { QStringLiteral("event"), QStringLiteral("e") },
            { QStringLiteral("payload"), QJsonObject() } },
        QStringLiteral("999"));
    const QString leave = client.send(QStringLiteral("realtime:lobby"), QStringLiteral("phx_leave"), {}, joinRef);
    const std::optional<Frame> left = client.replyTo(leave);
    QVERIFY(left);
    QCOMPARE(left->status(), QStringLiteral("ok"));
    const std::optional<Frame> closed = client.take(QStringLiteral("lobby"), QStringLiteral("phx_close"));
    QVERIFY(closed);
    // The close carries the ref of the join it ends, so a client can tell it from the close of
    // another join on the same topic.
    QCOMPARE(closed->ref, joinRef);
    // The leave was sent after the stale message and has been answered, so a reply to the stale
    // one would be here already and a wait of 0 is enough.
    QVERIFY(!client.take([&](const Frame &frame) { return frame.ref == stale; }, 0));

    const QString after = client.send(QStringLiteral("realtime:lobby"), QStringLiteral("broadcast"), {}, joinRef);
    QCOMPARE(client.replyTo(after)->response().value(u"reason").toString(), QStringLiteral("unmatched topic"));
}

void TestRealtimeProtocol::rejoinClosesTheEarlierJoin()
{
    PhoenixClient client;
    QVERIFY(client.open(m_fixture->url(), m_fixture->anonKey()));
    QCOMPARE(client.join(QStringLiteral("again"), {}, {}).status(), QStringLiteral("ok"));
    // Read before the second join, because `joinRefOf` goes by the topic name, which both joins
    // share. The close must name this first join and not the one that replaced it.
    const QString first = client.joinRefOf(QStringLiteral("again"));
    QCOMPARE(client.join(QStringLiteral("again"), {}, {}).status(), QStringLiteral("ok"));
    const std::optional<Frame> closed = client.take(QStringLiteral("again"), QStringLiteral("phx_close"));
    QVERIFY(closed);
    QCOMPARE(closed->ref, first);
}

// Version 2 frames are arrays and carry a join_ref. `self` makes the gateway echo broadcasts to
// their sender, so one client can check both the text and the binary form.
void TestRealtimeProtocol::arrayFraming()
{
    PhoenixClient client(QStringLiteral("2.0.0"));
    QVERIFY(client.open(m_fixture->url(), m_fixture->anonKey()));
    const QString beat = client.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
    QCOMPARE(client.replyTo(beat)->status(), QStringLiteral("ok"));

    const QJsonObject config { { QStringLiteral("broadcast"), QJsonObject { { QStringLiteral("self"), true } } } };
    const Frame reply = client.join(QStringLiteral("arrays"), config, {});
    QCOMPARE(reply.status(), QStringLiteral("ok"));
    const QString joinRef = client.joinRefOf(QStringLiteral("arrays"));
    QCOMPARE(reply.joinRef, joinRef);

    client.send(QStringLiteral("realtime:arrays"), QStringLiteral("broadcast"),
        { { QStringLiteral("type"), QStringLiteral("broadcast") }, { QStringLiteral("event"), QStringLiteral("ping") },
            { QStringLiteral("payload"), QJsonObject { { QStringLiteral("n"), 1 } } } },
        joinRef);
    const std::optional<Frame> echoed = client.take(QStringLiteral("arrays"), QStringLiteral("broadcast"));
    QVERIFY(echoed);
    QCOMPARE(echoed->joinRef, joinRef); // pushes carry the join they belong to
    QVERIFY(echoed->ref.isEmpty());
    QCOMPARE(echoed->payload.value(u"event").toString(), QStringLiteral("ping"));

    // The binary form of a user broadcast: kind 3, the header lengths, JSON encoding.
    const QByteArray topic = "realtime:arrays";
    const QByteArray event = "pong";
    const QByteArray body = R"({"n":2})";
    QByteArray frame;
    // Seven header bytes come before the data. The topic's length is 15 and the event's 4, and the
    // 1 after the join ref's length is for the ref "9". Each length fills one byte, so no measured
    // part may exceed 255 bytes, while the body has no length and runs to the end.
    // `joinRef.size()` counts UTF-16 units, which equals the bytes of `toUtf8` only while the ref
    // is ASCII.
    frame.append(char(3)).append(char(joinRef.size())).append(char(1)).append(char(topic.size()));
    frame.append(char(event.size())).append(char(0)).append(char(1));
    frame.append(joinRef.toUtf8()).append("9").append(topic).append(event).append(body);
    client.socket().sendBinaryMessage(frame);
    const std::optional<Frame> binary = client.take(QStringLiteral("arrays"), QStringLiteral("broadcast"));
    QVERIFY(binary);
    // The binary frame held no `type`, only the event name and the body, yet the result has the
    // same envelope as a text broadcast.
    QCOMPARE(binary->payload,
        (QJsonObject { { QStringLiteral("type"), QStringLiteral("broadcast") },
            { QStringLiteral("event"), QStringLiteral("pong") },
            { QStringLiteral("payload"), QJsonObject { { QStringLiteral("n"), 2 } } } }));
}

// Two channels share a socket, and the expiry of one token must end that channel alone. After 65
// seconds the 60-second token is 5 seconds over and the 3600-second token has 3535 left.
void TestRealtimeProtocol::expiredTokenEndsTheChannel()
{
    PhoenixClient client;
    QVERIFY(client.open(m_fixture->url(), m_fixture->anonKey()));
    QCOMPARE(
        client.join(QStringLiteral("short"), messagesConfig({}), m_fixture->tokenFor(m_community.bob, 60)).status(),
        QStringLiteral("ok"));
    const QJsonObject acked { { QStringLiteral("broadcast"), QJsonObject { { QStringLiteral("ack"), true } } } };
    QCOMPARE(client.join(QStringLiteral("long"), acked, m_fixture->tokenFor(m_community.bob, 3600)).status(),
        QStringLiteral("ok"));
    // The clock is not set back, so tests after this one start 65 seconds later; tokens made there
    // count from the new time.
    m_fixture->clock.advance(std::chrono::seconds(65));
    const QString beat = client.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
    QVERIFY(client.replyTo(beat));

    // The binding on messages brings a `system` frame about the subscription as well, with
    // extension "postgres_changes". Nothing has taken it yet, so a take by topic and event alone
    // could return that one instead.
    const std::optional<Frame> notice = client.take([](const Frame &frame) {
        return frame.topic == u"realtime:short" && frame.event == u"system"
            && frame.payload.value(u"extension").toString() == u"system";
    });
    QVERIFY(notice);
    QCOMPARE(notice->payload.value(u"status").toString(), QStringLiteral("error"));
    QCOMPARE(notice->payload.value(u"message").toString(), QStringLiteral("Token has expired 5 seconds ago"));
    QVERIFY(client.take(QStringLiteral("short"), QStringLiteral("phx_close")));
    // The channel with a good token stays joined.
    const QString still = client.send(QStringLiteral("realtime:long"), QStringLiteral("broadcast"),
        { { QStringLiteral("type"), QStringLiteral("broadcast") }, { QStringLiteral("event"), QStringLiteral("e") },
            { QStringLiteral("payload"), QJsonObject() } },
        client.joinRefOf(QStringLiteral("long")));
    QCOMPARE(client.replyTo(still)->status(), QStringLiteral("ok"));
}

// A bad token sent on a joined channel is reported by a `system` frame and then a `phx_close`, as
// when the token of the join runs out.
void TestRealtimeProtocol::badAccessTokenEndsTheChannel()
{
    PhoenixClient client;
    QVERIFY(client.open(m_fixture->url(), m_fixture->anonKey()));
    QCOMPARE(
        client.join(QStringLiteral("renew"), {}, m_fixture->tokenFor(m_community.bob)).status(), QStringLiteral("ok"));
    const QString joinRef = client.joinRefOf(QStringLiteral("renew"));
    // The same token, a publishable key and null are ignored.
    client.send(QStringLiteral("realtime:renew"), QStringLiteral("access_token"),
        { { QStringLiteral("access_token"), QStringLiteral("sb_publishable_x") } }, joinRef);
    client.send(QStringLiteral("realtime:renew"), QStringLiteral("access_token"),
        { { QStringLiteral("access_token"), QJsonValue::Null } }, joinRef);
    client.send(QStringLiteral("realtime:renew"), QStringLiteral("access_token"),
        { { QStringLiteral("access_token"), m_fixture->tokenFor(m_community.bob, -5) } }, joinRef);
    // This join has no bindings, so no subscription notice is in the way. Had the publishable key
    // or the null been refused, the first notice would not speak of a token 5 seconds past its
    // expiry.
    const std::optional<Frame> notice = client.take(QStringLiteral("renew"), QStringLiteral("system"));
    QVERIFY(notice);
    QCOMPARE(notice->payload.value(u"message").toString(), QStringLiteral("Token has expired 5 seconds ago"));
    QVERIFY(client.take(QStringLiteral("renew"), QStringLiteral("phx_close")));
}
