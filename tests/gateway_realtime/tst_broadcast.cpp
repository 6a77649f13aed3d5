/*
 * Tests broadcast messages end to end: clients join topics on an in-process gateway, send over the
 * websocket or the HTTP endpoint, and check who hears what. One fixture and one community serve
 * the whole class, except where a test changes memberships. That something was not delivered is
 * mostly shown by order instead of by waiting: a later message is sent, and it must be the next
 * broadcast the client gets. This works because take() returns the oldest matching frame that has
 * not been taken.
 */
#include "tst_broadcast.h"

#include "phoenix_client.h"

#include <QJsonArray>
#include <QTest>
#include <QWebSocket>

using namespace quenli::testing;

namespace {

// `self` asks for the sender's own messages back, `ack` for a reply to each one sent. Without
// `isPrivate` the channel is public and joins need no token.
QJsonObject broadcastConfig(bool self, bool ack, bool isPrivate = false)
{
    return { { QStringLiteral("broadcast"),
                 QJsonObject { { QStringLiteral("self"), self }, { QStringLiteral("ack"), ack } } },
        { QStringLiteral("private"), isPrivate } };
}

// The whole object travels as the frame's payload, with the caller's data nested one level down.
// Receivers get the same object, so tests compare it directly.
QJsonObject message(const QString &event, const QJsonObject &payload)
{
    return { { QStringLiteral("type"), QStringLiteral("broadcast") }, { QStringLiteral("event"), event },
        { QStringLiteral("payload"), payload } };
}

// Uses the ref of the client's latest join to `name`; for a name never joined the join_ref goes
// out as null. Returns the message's ref, for replyTo().
QString sendOn(PhoenixClient &client, const QString &name, const QJsonObject &payload)
{
    return client.send(
        QStringLiteral("realtime:") + name, QStringLiteral("broadcast"), payload, client.joinRefOf(name));
}

// A batch of one message. Topics are given here without the "realtime:" prefix that websocket
// clients use.
QJsonObject httpMessages(const QString &topic, const QJsonObject &payload, bool isPrivate)
{
    return { { QStringLiteral("messages"),
        QJsonArray { QJsonObject { { QStringLiteral("topic"), topic },
            { QStringLiteral("event"), QStringLiteral("panel_update") }, { QStringLiteral("payload"), payload },
            { QStringLiteral("private"), isPrivate } } } } };
}

} // namespace

void TestBroadcast::initTestCase()
{
    m_fixture = std::make_unique<RealtimeFixture>();
    QString error;
    QVERIFY2(m_fixture->start(&error), qPrintable(error));
    m_community = m_fixture->newCommunity();
}

// Stops this class's gateway while the shared database, which main owns, is still running.
void TestBroadcast::cleanupTestCase()
{
    m_fixture.reset();
}

void TestBroadcast::reachesOthersAndSelfOnRequest()
{
    PhoenixClient quiet;
    PhoenixClient echoing;
    PhoenixClient elsewhere;
    for (PhoenixClient *client : { &quiet, &echoing, &elsewhere })
        QVERIFY(client->open(m_fixture->url(), m_fixture->anonKey()));
    // The two clients in the room have opposite settings: this one gets acks but no echo, the
    // other echoes but no acks. The third sits in another topic.
    QCOMPARE(quiet.join(QStringLiteral("room"), broadcastConfig(false, true), {}).status(), QStringLiteral("ok"));
    QCOMPARE(echoing.join(QStringLiteral("room"), broadcastConfig(true, false), {}).status(), QStringLiteral("ok"));
    QCOMPARE(elsewhere.join(QStringLiteral("other"), broadcastConfig(true, true), {}).status(), QStringLiteral("ok"));

    const QJsonObject hello = message(QStringLiteral("hello"), { { QStringLiteral("n"), 1 } });
    const QString ref = sendOn(quiet, QStringLiteral("room"), hello);
    // The ack is a phx_reply with the ref of the message sent, so it cannot be mistaken for the
    // reply to the join.
    const std::optional<Frame> ack = quiet.replyTo(ref);
    QVERIFY(ack);
    QCOMPARE(ack->status(), QStringLiteral("ok"));
    const std::optional<Frame> heard = echoing.take(QStringLiteral("room"), QStringLiteral("broadcast"));
    QVERIFY(heard);
    QCOMPARE(heard->payload, hello);

    const QJsonObject back = message(QStringLiteral("back"), { { QStringLiteral("n"), 2 } });
    // No ack was asked for, so the returned ref is of no use; the echo shows that the message went
    // through.
    sendOn(echoing, QStringLiteral("room"), back);
    QCOMPARE(echoing.take(QStringLiteral("room"), QStringLiteral("broadcast"))->payload, back);
    // Frames arrive in order: the first broadcast the quiet sender gets is
    // "back", so its own "hello" never came back to it.
    QCOMPARE(quiet.take(QStringLiteral("room"), QStringLiteral("broadcast"))->payload, back);

    // Another topic heard none of it: its own echo is the first it gets.
    const QJsonObject own = message(QStringLiteral("own"), {});
    QCOMPARE(elsewhere.replyTo(sendOn(elsewhere, QStringLiteral("other"), own))->status(), QStringLiteral("ok"));
    QCOMPARE(elsewhere.take(QStringLiteral("other"), QStringLiteral("broadcast"))->payload, own);
    // The join reply, the ack and the echo have been taken, so anything left would be a frame this
    // client should not have received.
    QVERIFY(elsewhere.pending().isEmpty());
}

// Every frame reaches the client whole, at each length where a frame's size
// field takes more bytes and beyond what goes out in one frame.
void TestBroadcast::framesOfEveryLengthArriveWhole()
{
    PhoenixClient sender;
    PhoenixClient listener;
    for (PhoenixClient *client : { &sender, &listener })
        QVERIFY(client->open(m_fixture->url(), m_fixture->anonKey()));
    QCOMPARE(sender.join(QStringLiteral("sizes"), broadcastConfig(false, false), {}).status(), QStringLiteral("ok"));
    QCOMPARE(listener.join(QStringLiteral("sizes"), broadcastConfig(false, false), {}).status(), QStringLiteral("ok"));
    // Size in UTF-8 bytes of the last text message the listener got. It is measured on the raw
    // text because a decoded Frame no longer shows its length.
    qsizetype lastLength = 0;
    connect(&listener.socket(), &QWebSocket::textMessageReceived, this,
        [&](const QString &text) { lastLength = text.toUtf8().size(); });
    const auto relay = [&](qsizetype padding) {
        // Each padding character is one byte in UTF-8 and needs no JSON escape, so one more
        // character makes the frame exactly one byte longer.
        const QJsonObject sent = message(QStringLiteral("sized"), { { QStringLiteral("t"), QString(padding, u'x') } });
        sendOn(sender, QStringLiteral("sizes"), sent);
        const std::optional<Frame> heard = listener.take(QStringLiteral("sizes"), QStringLiteral("broadcast"));
        return heard && heard->payload == sent;
    };
    QVERIFY(relay(0));
    // The size of the frame around an empty text. Padding for a wanted length is the difference:
    // with an envelope of 110 bytes, a length of 125 takes 15 characters. A longer topic or event
    // name here must not push the envelope past 125, or the first length cannot be reached.
    const qsizetype envelope = lastLength;
    // A websocket frame holds lengths up to 125 in its first size field, up to 65535 in two
    // further bytes and larger ones in eight. The values sit on both sides of each limit.
    for (const qsizetype length : { 125, 126, 127, 65535, 65536, 65537, 524288, 524289, 700000 }) {
        QVERIFY2(relay(length - envelope), qPrintable(QString::number(length)));
        // Checks the measurement itself: if the envelope changed between messages, the loop would
        // no longer test the lengths it names.
        QCOMPARE(lastLength, length);
    }
}

void TestBroadcast::privateChannelsAdmitMembers()
{
    const Community &c = m_community;
    // Access to a private "chat:" topic follows membership of the server named in it: Alice and
    // Bob belong, Carol does not.
    const QString topic = QStringLiteral("chat:") + c.server;
    PhoenixClient alice;
    PhoenixClient bob;
    PhoenixClient carol;
    for (PhoenixClient *client : { &alice, &bob, &carol })
        QVERIFY(client->open(m_fixture->url(), m_fixture->anonKey()));
    QCOMPARE(alice.join(topic, broadcastConfig(false, false, true), m_fixture->tokenFor(c.alice)).status(),
        QStringLiteral("ok"));
    QCOMPARE(
        bob.join(topic, broadcastConfig(false, true, true), m_fixture->tokenFor(c.bob)).status(), QStringLiteral("ok"));
    // The full reply is kept because the reason text, which ends in the topic without its prefix,
    // is checked as well.
    const Frame refused = carol.join(topic, broadcastConfig(false, false, true), m_fixture->tokenFor(c.carol));
    QCOMPARE(refused.status(), QStringLiteral("error"));
    QCOMPARE(refused.response().value(u"reason").toString(),
        QStringLiteral("Unauthorized: You do not have permissions to read from this Channel topic: ") + topic);
    QCOMPARE(
        carol.join(QStringLiteral("chat:nonsense"), broadcastConfig(false, false, true), m_fixture->tokenFor(c.carol))
            .status(),
        QStringLiteral("error"));
    // A public channel of the same name is another channel.
    QCOMPARE(
        carol.join(topic, broadcastConfig(false, true), m_fixture->tokenFor(c.carol)).status(), QStringLiteral("ok"));

    const QJsonObject note = message(QStringLiteral("note"), { { QStringLiteral("text"), QStringLiteral("hi") } });
    // Bob's ack also tells the test that the gateway has handled the message before the next step.
    QCOMPARE(bob.replyTo(sendOn(bob, topic, note))->status(), QStringLiteral("ok"));
    QCOMPARE(alice.take(topic, QStringLiteral("broadcast"))->payload, note);
    // Carol's ack shows the public message was accepted before "later" is sent, which the order
    // check below depends on.
    QCOMPARE(
        carol.replyTo(sendOn(carol, topic, message(QStringLiteral("public"), {})))->status(), QStringLiteral("ok"));
    // Neither private member hears the public message: the next broadcast
    // each gets is the private one sent after it.
    const QJsonObject later = message(QStringLiteral("later"), {});
    QCOMPARE(bob.replyTo(sendOn(bob, topic, later))->status(), QStringLiteral("ok"));
    QCOMPARE(alice.take(topic, QStringLiteral("broadcast"))->payload, later);
    const QJsonObject reply = message(QStringLiteral("reply"), {});
    // Covers Bob's side of the same check. He asked for no echo, so "note" and "later" do not come
    // back to him, and Alice's reply must be the first broadcast he gets.
    sendOn(alice, topic, reply);
    QCOMPARE(bob.take(topic, QStringLiteral("broadcast"))->payload, reply);

    // Bob's token swapped for Carol's: the private channel is no longer his.
    bob.send(QStringLiteral("realtime:") + topic, QStringLiteral("access_token"),
        { { QStringLiteral("access_token"), m_fixture->tokenFor(c.carol) } }, bob.joinRefOf(topic));
    // The gateway speaks first here, so this is a "system" event and not a reply to a ref. The two
    // takes show that the notice and the close both came, not which came first.
    const std::optional<Frame> notice = bob.take(topic, QStringLiteral("system"));
    QVERIFY(notice);
    QCOMPARE(notice->payload.value(u"message").toString(),
        QStringLiteral("You no longer have permission to read from this Channel topic: ") + topic);
    QVERIFY(bob.take(topic, QStringLiteral("phx_close")));
}

void TestBroadcast::panelTopicsTakeOnlyTheServiceRole()
{
    const Community &c = m_community;
    // Members may join and read a panel topic, but only the service role may write to it.
    const QString topic = QStringLiteral("panel:") + c.server + QStringLiteral(":ext");
    PhoenixClient member;
    PhoenixClient publicListener;
    QVERIFY(member.open(m_fixture->url(), m_fixture->anonKey()));
    QVERIFY(publicListener.open(m_fixture->url(), m_fixture->anonKey()));
    QCOMPARE(member.join(topic, broadcastConfig(false, false, true), m_fixture->tokenFor(c.bob)).status(),
        QStringLiteral("ok"));
    QCOMPARE(publicListener.join(topic, broadcastConfig(false, false), m_fixture->tokenFor(c.bob)).status(),
        QStringLiteral("ok"));

    // Even without an ack asked for, the refusal is answered.
    const QJsonObject forged = message(QStringLiteral("panel_update"), { { QStringLiteral("state"), QJsonObject() } });
    // The refusal has to be the same on the private and the public channel, so both are tried with
    // the same message.
    for (PhoenixClient *client : { &member, &publicListener }) {
        const std::optional<Frame> refusal = client->replyTo(sendOn(*client, topic, forged));
        QVERIFY(refusal);
        QCOMPARE(refusal->status(), QStringLiteral("error"));
        QCOMPARE(refusal->response().value(u"reason").toString(),
            QStringLiteral("Unauthorized: You do not have permissions to write to this Channel topic: ") + topic);
    }
    // The same rule holds over HTTP, where the refusal is a status code and not a reply.
    QCOMPARE(m_fixture->httpBroadcast(m_fixture->tokenFor(c.bob), httpMessages(topic, {}, true)), 403);

    // The counts 3, 4 and 5 mark the three updates, so each check can tell which one arrived.
    const QJsonObject state { { QStringLiteral("state"), QJsonObject { { QStringLiteral("count"), 3 } } } };
    QCOMPARE(m_fixture->httpBroadcast(m_fixture->serviceKey(), httpMessages(topic, state, true)), 202);
    const std::optional<Frame> update = member.take(topic, QStringLiteral("broadcast"));
    QVERIFY(update);
    // A message posted over HTTP reaches clients in the same form as one sent over the websocket;
    // its topic and private flag are not part of the payload.
    QCOMPARE(update->payload,
        (QJsonObject { { QStringLiteral("type"), QStringLiteral("broadcast") },
            { QStringLiteral("event"), QStringLiteral("panel_update") }, { QStringLiteral("payload"), state } }));
    const QJsonObject shown { { QStringLiteral("state"), QJsonObject { { QStringLiteral("count"), 4 } } } };
    QCOMPARE(m_fixture->httpBroadcast(m_fixture->serviceKey(), httpMessages(topic, shown, false)), 202);
    // Also shows that the private update stayed private: the public listener's first broadcast has
    // count 4, not 3.
    QCOMPARE(publicListener.take(topic, QStringLiteral("broadcast"))->payload.value(u"payload").toObject(), shown);
    // The public message passed the private channel by: its next is the next private one.
    const QJsonObject next { { QStringLiteral("state"), QJsonObject { { QStringLiteral("count"), 5 } } } };
    QCOMPARE(m_fixture->httpBroadcast(m_fixture->serviceKey(), httpMessages(topic, next, true)), 202);
    QCOMPARE(member.take(topic, QStringLiteral("broadcast"))->payload.value(u"payload").toObject(), next);
}

// A member who leaves (or is kicked or banned: each removes the membership)
// loses the server's private panel topics at once; others keep them.
void TestBroadcast::formerMembersStopHearingPrivateTopics()
{
    // Uses its own community, since removing Bob from the shared one would break the tests that
    // need him as a member.
    const Community c = m_fixture->newCommunity();
    const QString topic = QStringLiteral("panel:") + c.server + QStringLiteral(":ext");
    PhoenixClient leaving;
    PhoenixClient staying;
    for (PhoenixClient *client : { &leaving, &staying })
        QVERIFY(client->open(m_fixture->url(), m_fixture->anonKey()));
    QCOMPARE(leaving.join(topic, broadcastConfig(false, false, true), m_fixture->tokenFor(c.bob)).status(),
        QStringLiteral("ok"));
    QCOMPARE(staying.join(topic, broadcastConfig(false, false, true), m_fixture->tokenFor(c.alice)).status(),
        QStringLiteral("ok"));

    // The row is deleted directly in the database, with no request to the gateway, so the gateway
    // has to learn of the change from the database.
    m_fixture->sql(
        QStringLiteral("delete from public.server_members where server_id = $1::uuid and user_id = $2::uuid"),
        { c.server, c.bob.userId });
    const std::optional<Frame> notice = leaving.take(topic, QStringLiteral("system"));
    QVERIFY2(notice, "the former member kept the private topic");
    QCOMPARE(notice->payload.value(u"message").toString(),
        QStringLiteral("You no longer have permission to read from this Channel topic: ") + topic);
    // Waiting for the close makes sure the channel is gone before the next message is posted.
    QVERIFY(leaving.take(topic, QStringLiteral("phx_close")));

    const QJsonObject state { { QStringLiteral("state"), QJsonObject { { QStringLiteral("secret"), 1 } } } };
    QCOMPARE(m_fixture->httpBroadcast(m_fixture->serviceKey(), httpMessages(topic, state, true)), 202);
    // Taken first so that delivery is known to have happened; only then can the check below use a
    // timeout of 0.
    QCOMPARE(staying.take(topic, QStringLiteral("broadcast"))->payload.value(u"payload").toObject(), state);
    // Sent to both in one pass: by now the former member would have it too.
    QVERIFY(!leaving.take([](const Frame &frame) { return frame.event == u"broadcast"; }, 0));
}

// Qt Test calls this after initTestCase(), so the rows can use the fixture's keys and the
// community's ids.
void TestBroadcast::httpEndpointChecksItsInput_data()
{
    QTest::addColumn<QString>("bearer");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");

    // The valid body serves two rows, so only the bearer differs between 202 and 401.
    const QJsonObject good = httpMessages(QStringLiteral("room"), {}, false);
    QTest::newRow("anonymous, public topic") << m_fixture->anonKey() << good << 202;
    // Has the three dot-separated parts of a token, but they do not decode to one.
    QTest::newRow("bad token") << QStringLiteral("x.y.z") << good << 401;
    // The 400 rows use the service key, so that the body and not the caller's role is what gets
    // refused.
    QTest::newRow("no messages") << m_fixture->serviceKey() << QJsonObject() << 400;
    QTest::newRow("payload not an object")
        << m_fixture->serviceKey()
        << QJsonObject { { QStringLiteral("messages"),
               QJsonArray { QJsonObject { { QStringLiteral("topic"), QStringLiteral("room") },
                   { QStringLiteral("event"), QStringLiteral("e") }, { QStringLiteral("payload"), 5 } } } } }
        << 400;
    // The body is well formed and the anonymous key is accepted elsewhere, so the 403 comes from
    // the private topic alone.
    QTest::newRow("anonymous, private topic")
        << m_fixture->anonKey() << httpMessages(QStringLiteral("chat:") + m_community.server, {}, true) << 403;
}

void TestBroadcast::httpEndpointChecksItsInput()
{
    QFETCH(QString, bearer);
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QCOMPARE(m_fixture->httpBroadcast(bearer, body), status);
}
