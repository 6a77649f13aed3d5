/*
 * Runs a realtime client against a fake server and checks both ends: what the server received and
 * what the callbacks were given. Except for the table of filter strings, each test builds its own
 * RealtimeFixture, registers callbacks on a channel, joins it through f.joined or subscribe, and
 * then lets the server push frames. Delivery is asynchronous, so a waitUntil comes before checks
 * on the captured lists and counters. waitUntilQuiet is for the opposite case, where a check must
 * show that nothing more arrived.
 */
#include "tst_realtime_channels.h"

#include "realtime_fixture.h"

#include <QJsonArray>
#include <QUrlQuery>

using namespace quenli;
using namespace quenli::supabase;
using quenli::testing::RealtimeFixture;
using quenli::testing::StatusLog;
using quenli::testing::waitUntil;
using quenli::testing::waitUntilQuiet;

namespace {

// The two rows differ in channel_id, so a filter on c1 matches kRow1 and leaves kRow2 out.
const QJsonObject kRow1 { { QStringLiteral("id"), QStringLiteral("m1") },
    { QStringLiteral("channel_id"), QStringLiteral("c1") } };
const QJsonObject kRow2 { { QStringLiteral("id"), QStringLiteral("m2") },
    { QStringLiteral("channel_id"), QStringLiteral("c2") } };

ChangeFilter channelIs(const QString &id)
{
    return ChangeFilter { QStringLiteral("channel_id"), FilterOp::Eq, id };
}

} // namespace

void TestRealtimeChannels::joinCarriesKeyVersionAndSubscriptions()
{
    // Bindings are registered before the join because the join message is what lists them for the
    // server.
    RealtimeFixture f;
    StatusLog log;
    // The middle option is the only false one; it shows up in the join as broadcast.self being
    // false.
    RealtimeChannel *channel = f.client->channel(QStringLiteral("messages-c1"), ChannelOptions { true, false, true });
    channel->onPostgresChanges(ChangeEvent::Insert, QStringLiteral("messages"), channelIs(QStringLiteral("c1")), {})
        .onPostgresChanges(ChangeEvent::All, QStringLiteral("users"), std::nullopt, {})
        .onBroadcast(QStringLiteral("panel_update"), {});
    QCOMPARE(f.server.connectionCount(), 0); // nothing before subscribe
    QVERIFY(f.joined(channel, log));
    // A second channel joins before connections are counted; with one channel, a count of 1 would
    // say nothing about sharing.
    StatusLog otherLog;
    QVERIFY(f.joined(f.client->channel(QStringLiteral("users-realtime")), otherLog));

    QCOMPARE(f.server.connectionCount(), 1); // one socket for every channel
    QCOMPARE(f.server.lastRequestUrl().path(), QStringLiteral("/realtime/v1/websocket"));
    const QUrlQuery query(f.server.lastRequestUrl());
    QCOMPARE(query.queryItemValue(QStringLiteral("apikey")), testing::kRealtimeAnonKey);
    QCOMPARE(query.queryItemValue(QStringLiteral("vsn")), QStringLiteral("1.0.0"));
    // The key is expected twice: as a query item and as a request header.
    QCOMPARE(f.server.lastApiKeyHeader(), testing::kRealtimeAnonKey.toUtf8());

    const auto join = f.server.joinsOf(QStringLiteral("messages-c1")).first();
    QCOMPARE(join.accessToken, testing::kRealtimeAnonKey); // signed out: the anonymous key
    QCOMPARE(join.config.value(QLatin1String("private")).toBool(), true);
    const QJsonObject broadcast = join.config.value(QLatin1String("broadcast")).toObject();
    QCOMPARE(broadcast.value(QLatin1String("ack")).toBool(), true);
    QCOMPARE(broadcast.value(QLatin1String("self")).toBool(), false);
    // Three bindings were registered, but the broadcast one has no entry here, which leaves two,
    // in the order of registration.
    const QJsonArray changes = join.config.value(QLatin1String("postgres_changes")).toArray();
    QCOMPARE(changes.size(), 2);
    // The whole object is compared, so an extra key would fail as well. The caller never named a
    // schema: "public" is filled in by the client.
    QCOMPARE(changes.at(0).toObject(),
        (QJsonObject { { QStringLiteral("event"), QStringLiteral("INSERT") },
            { QStringLiteral("schema"), QStringLiteral("public") },
            { QStringLiteral("table"), QStringLiteral("messages") },
            { QStringLiteral("filter"), QStringLiteral("channel_id=eq.c1") } }));
    // ChangeEvent::All goes out as "*", and a binding without a filter omits the key instead of
    // sending an empty one.
    QCOMPARE(changes.at(1).toObject().value(QLatin1String("event")).toString(), QStringLiteral("*"));
    QVERIFY(!changes.at(1).toObject().contains(QLatin1String("filter")));
    QCOMPARE(log.events.size(), 1);
    // The argument tells a first join (false) from a rejoin after a loss (true).
    QVERIFY(log.subscribed(false));
}

void TestRealtimeChannels::filterWireForms_data()
{
    // The operator passes through the table as an int and is cast back to FilterOp in the test.
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("wire");
    QTest::newRow("eq") << int(FilterOp::Eq) << QStringLiteral("5") << QStringLiteral("id=eq.5");
    // The space stays as it is: toWire does not percent-encode the value.
    QTest::newRow("neq") << int(FilterOp::Neq) << QStringLiteral("a b") << QStringLiteral("id=neq.a b");
    QTest::newRow("lt") << int(FilterOp::Lt) << QStringLiteral("5") << QStringLiteral("id=lt.5");
    QTest::newRow("lte") << int(FilterOp::Lte) << QStringLiteral("5") << QStringLiteral("id=lte.5");
    QTest::newRow("gt") << int(FilterOp::Gt) << QStringLiteral("5") << QStringLiteral("id=gt.5");
    QTest::newRow("gte") << int(FilterOp::Gte) << QStringLiteral("5") << QStringLiteral("id=gte.5");
    // The value brings its own parentheses; toWire adds only the column, the operator and the
    // separators.
    QTest::newRow("in") << int(FilterOp::In) << QStringLiteral("(1,2,3)") << QStringLiteral("id=in.(1,2,3)");
}

void TestRealtimeChannels::filterWireForms()
{
    QFETCH(int, op);
    QFETCH(QString, value);
    QFETCH(QString, wire);
    // The outer parentheses keep the commas of the braced initializer from being read as further
    // macro arguments.
    QCOMPARE((ChangeFilter { QStringLiteral("id"), FilterOp(op), value }.toWire()), wire);
}

void TestRealtimeChannels::changesReachTheirBindings()
{
    // Five pushes meet four bindings. The c1 INSERT reaches inserts and everything, the c2 INSERT
    // reaches other, the UPDATE reaches everything, the DELETE reaches everything and deletes, and
    // the users INSERT reaches none. That gives 1, 3, 1 and 1 entries for inserts, everything,
    // deletes and other.
    RealtimeFixture f;
    StatusLog log;
    QList<ChangePayload> inserts, everything, deletes, other;
    RealtimeChannel *channel = f.client->channel(QStringLiteral("messages-c1"));
    channel
        ->onPostgresChanges(ChangeEvent::Insert, QStringLiteral("messages"), channelIs(QStringLiteral("c1")),
            [&](const ChangePayload &p) { inserts.append(p); })
        .onPostgresChanges(ChangeEvent::All, QStringLiteral("messages"), channelIs(QStringLiteral("c1")),
            [&](const ChangePayload &p) { everything.append(p); })
        .onPostgresChanges(ChangeEvent::Delete, QStringLiteral("messages"), std::nullopt,
            [&](const ChangePayload &p) { deletes.append(p); });
    StatusLog otherLog;
    RealtimeChannel *otherChannel = f.client->channel(QStringLiteral("messages-c2"));
    otherChannel->onPostgresChanges(ChangeEvent::Insert, QStringLiteral("messages"), channelIs(QStringLiteral("c2")),
        [&](const ChangePayload &p) { other.append(p); });
    QVERIFY(f.joined(channel, log));
    QVERIFY(f.joined(otherChannel, otherLog));

    // A changed copy, so that the new and the old row of the UPDATE can be told apart.
    QJsonObject edited = kRow1;
    edited.insert(QStringLiteral("content"), QStringLiteral("edited"));
    // Two callbacks take this row, yet the result is 1: it does not count callbacks.
    QCOMPARE(f.server.pushChange(QStringLiteral("messages"), QStringLiteral("INSERT"), kRow1), 1);
    QCOMPARE(f.server.pushChange(QStringLiteral("messages"), QStringLiteral("INSERT"), kRow2), 1);
    f.server.pushChange(QStringLiteral("messages"), QStringLiteral("UPDATE"), edited, kRow1);
    f.server.pushChange(QStringLiteral("messages"), QStringLiteral("DELETE"), {}, kRow1);
    f.server.pushChange(QStringLiteral("users"), QStringLiteral("INSERT"), kRow1);
    QVERIFY(waitUntil([&] { return deletes.size() == 1; }));
    // The users row is pushed after the DELETE, so a filled deletes list does not prove that it
    // was ignored. The quiet wait gives a wrong delivery time to show up.
    QVERIFY(waitUntilQuiet());

    QCOMPARE(inserts.size(), 1);
    QCOMPARE(inserts.first().record, kRow1);
    QCOMPARE(inserts.first().type, ChangeEvent::Insert);
    QCOMPARE(inserts.first().table, QStringLiteral("messages"));
    QCOMPARE(inserts.first().schema, QStringLiteral("public"));
    // Only its presence is checked, as the test does not choose the time.
    QVERIFY(!inserts.first().commitTimestamp.isEmpty());
    QCOMPARE(other.size(), 1);
    QCOMPARE(other.first().record, kRow2);

    // Entries keep the order of the pushes: INSERT at 0, UPDATE at 1, DELETE at 2.
    QCOMPARE(everything.size(), 3);
    QCOMPARE(everything.at(1).type, ChangeEvent::Update);
    QCOMPARE(everything.at(1).record, edited);
    QCOMPARE(everything.at(1).oldRecord, kRow1);
    QCOMPARE(everything.at(2).type, ChangeEvent::Delete);
    // A deleted row has no new state, so its data is found in oldRecord alone.
    QVERIFY(everything.at(2).record.isEmpty());
    QCOMPARE(deletes.first().oldRecord, kRow1);
}

void TestRealtimeChannels::broadcastsReachTheirEvent()
{
    RealtimeFixture f;
    StatusLog log;
    // "*" takes every event name: of the three pushes below, panel gets the two named panel_update
    // and all gets three.
    QList<QJsonObject> panel, all;
    RealtimeChannel *channel = f.client->channel(QStringLiteral("panel:s1:e1"));
    channel->onBroadcast(QStringLiteral("panel_update"), [&](const QJsonObject &p) { panel.append(p); })
        .onBroadcast(QStringLiteral("*"), [&](const QJsonObject &p) { all.append(p); });
    QVERIFY(f.joined(channel, log));

    const QJsonObject state { { QStringLiteral("state"), QJsonObject { { QStringLiteral("n"), 1 } } } };
    f.server.pushBroadcast(QStringLiteral("panel:s1:e1"), QStringLiteral("panel_update"), state);
    f.server.pushBroadcast(QStringLiteral("panel:s1:e1"), QStringLiteral("other"), QJsonObject {});
    // A payload that is no object comes as the whole message.
    f.server.pushBroadcast(QStringLiteral("panel:s1:e1"), QStringLiteral("panel_update"), QStringLiteral("text"));
    // The last push completes panel. The wildcard list is checked without a wait of its own, so
    // both callbacks have to run for that frame before this wait ends.
    QVERIFY(waitUntil([&] { return panel.size() == 2; }));
    // An object payload arrives unwrapped, without the event name around it.
    QCOMPARE(panel.first(), state);
    QCOMPARE(panel.last().value(QLatin1String("payload")).toString(), QStringLiteral("text"));
    QCOMPARE(panel.last().value(QLatin1String("event")).toString(), QStringLiteral("panel_update"));
    QCOMPARE(all.size(), 3);
}

void TestRealtimeChannels::sendBroadcast()
{
    RealtimeFixture f;
    StatusLog log;
    QList<QJsonObject> echoed;
    // With the middle option on, the client's own broadcast is sent back to it, which the echo
    // check at the end depends on.
    RealtimeChannel *channel = f.client->channel(QStringLiteral("room"), ChannelOptions { false, true, true });
    channel->onBroadcast(QStringLiteral("ping"), [&](const QJsonObject &p) { echoed.append(p); });
    // Sending before the join has to throw a PlainError. Reaching QFAIL means that it did not, and
    // another exception type is not caught here.
    try {
        testing::runTask(channel->sendBroadcast(QStringLiteral("ping"), {}));
        QFAIL("a channel that is not joined sent a broadcast");
    } catch (const core::PlainError &) {
    }
    QVERIFY(f.joined(channel, log));
    const QJsonObject body { { QStringLiteral("n"), 7 } };
    try {
        testing::runTask(channel->sendBroadcast(QStringLiteral("ping"), body));
    } catch (...) {
        // current_exception is only set inside a handler, so the text for the failure message has
        // to be made here.
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
    const auto sent = f.server.receivedOf(QStringLiteral("broadcast"));
    // One message in total also shows that the refused attempt before the join never reached the
    // server.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().payload,
        (QJsonObject { { QStringLiteral("type"), QStringLiteral("broadcast") },
            { QStringLiteral("event"), QStringLiteral("ping") }, { QStringLiteral("payload"), body } }));
    // The broadcast carries the reference of the join it belongs to, which ties it to this
    // membership of the topic.
    QCOMPARE(sent.first().joinRef, f.server.joinsOf(QStringLiteral("room")).first().joinRef);
    QVERIFY(waitUntil([&] { return echoed.size() == 1; })); // self: it comes back
    QCOMPARE(echoed.first(), body);
}

void TestRealtimeChannels::removeChannelStopsEverything()
{
    RealtimeFixture f;
    StatusLog log;
    int changes = 0;
    // A QPointer turns null when the client deletes the channel, which a plain pointer could not
    // show.
    QPointer<RealtimeChannel> channel = f.client->channel(QStringLiteral("messages-c1"));
    channel->onPostgresChanges(
        ChangeEvent::All, QStringLiteral("messages"), std::nullopt, [&](const ChangePayload &) { ++changes; });
    QVERIFY(f.joined(channel, log));
    f.server.pushChange(QStringLiteral("messages"), QStringLiteral("INSERT"), kRow1);
    // One change has to arrive first; otherwise the later silence could come from a binding that
    // never worked.
    QVERIFY(waitUntil([&] { return changes == 1; }));

    // A change already on its way when the channel goes must not be delivered.
    f.server.pushChange(QStringLiteral("messages"), QStringLiteral("INSERT"), kRow2);
    // Nothing waits between the push and this call, which is what leaves the second change in
    // flight.
    f.client->removeChannel(channel);
    // The client forgets the channel at once, while the object itself lives on until its deferred
    // deletion.
    QVERIFY(f.client->channels().isEmpty());
    QVERIFY(waitUntil([&] { return f.server.leaves() == QStringList { QStringLiteral("messages-c1") }; }));
    QTRY_VERIFY(channel.isNull()); // deleted later
    // The server has no subscriber left, so the push reaches 0 channels.
    QCOMPARE(f.server.pushChange(QStringLiteral("messages"), QStringLiteral("INSERT"), kRow1), 0);
    QVERIFY(waitUntilQuiet());
    // Of three pushes only the first counts: the second was in flight at the removal and the third
    // came after it.
    QCOMPARE(changes, 1);
    QCOMPARE(log.events.size(), 1); // no Closed after removal
    // A null channel is accepted and ignored.
    f.client->removeChannel(nullptr);
}

void TestRealtimeChannels::removeFromInsideCallbacks()
{
    RealtimeFixture f;
    StatusLog log;
    int first = 0;
    int second = 0;
    RealtimeChannel *channel = f.client->channel(QStringLiteral("messages-c1"));
    // Both bindings match one frame; the first removes the channel.
    channel
        ->onPostgresChanges(ChangeEvent::Insert, QStringLiteral("messages"), std::nullopt,
            [&, channel](const ChangePayload &) {
                // The channel is removed in the middle of dispatching a frame. Since the second
                // binding matches that same frame, second staying at 0 shows that dispatch stops
                // instead of finishing its list of bindings.
                ++first;
                f.client->removeChannel(channel);
            })
        .onPostgresChanges(
            ChangeEvent::All, QStringLiteral("messages"), std::nullopt, [&](const ChangePayload &) { ++second; });
    QVERIFY(f.joined(channel, log));
    f.server.pushChange(QStringLiteral("messages"), QStringLiteral("INSERT"), kRow1);
    // The leave reaches the server only after the removal, so by now the callback has run.
    QVERIFY(waitUntil([&] { return f.server.leaves().size() == 1; }));
    QCOMPARE(first, 1);
    QCOMPARE(second, 0);

    // From the status callback, while subscribing.
    QPointer<RealtimeChannel> again = f.client->channel(QStringLiteral("messages-c2"));
    int statuses = 0;
    // Here the removal happens while the status callback is still running. It must not be called
    // again for the close, so statuses ends at 1.
    again->subscribe([&](const ChannelStatusEvent &) {
        ++statuses;
        f.client->removeChannel(again);
    });
    // Runs the event loop until the deferred deletion has happened.
    QTRY_VERIFY(again.isNull());
    QCOMPARE(statuses, 1);
}

void TestRealtimeChannels::unsubscribeAndSubscribeAgain()
{
    RealtimeFixture f;
    StatusLog log;
    RealtimeChannel *channel = f.client->channel(QStringLiteral("users-realtime"));
    QVERIFY(f.joined(channel, log));
    channel->unsubscribe();
    // Unlike removeChannel, unsubscribe keeps the channel usable and does report Closed.
    QVERIFY(waitUntil([&] { return log.count(ChannelStatus::Closed) == 1; }));
    QCOMPARE(f.server.leaves(), QStringList { QStringLiteral("users-realtime") });
    QVERIFY(!channel->isJoined());

    // Each subscribe gets its own log, so a late status for an earlier one cannot pass for the new
    // one. The expected false means that a join after an unsubscribe counts as a first join, not
    // as a recovery.
    StatusLog second;
    channel->subscribe(second.recorder());
    QVERIFY(waitUntil([&] { return second.subscribed(false); }));
    QVERIFY(f.server.isJoined(QStringLiteral("users-realtime")));

    // Straight back in, before the leave was confirmed.
    StatusLog third;
    channel->unsubscribe();
    channel->subscribe(third.recorder());
    QVERIFY(waitUntil([&] { return third.subscribed(false); }));
    // One leave for each of the two unsubscribe calls: subscribing again quickly does not cancel
    // the second.
    QCOMPARE(f.server.leaves().size(), 2);
    QVERIFY(f.server.isJoined(QStringLiteral("users-realtime")));
    // The answer to that leave may still be on its way. The quiet wait lets it in, and the check
    // after it shows that it did not end the newer join.
    QVERIFY(waitUntilQuiet());
    QVERIFY(channel->isJoined());
}

void TestRealtimeChannels::sameNameTakesOver()
{
    // A holder rebuilt for the same key opens its channel before the old one goes.
    RealtimeFixture f;
    StatusLog oldLog, newLog;
    int oldChanges = 0;
    int newChanges = 0;
    RealtimeChannel *old = f.client->channel(QStringLiteral("server_members:s1"));
    old->onPostgresChanges(
        ChangeEvent::All, QStringLiteral("server_members"), std::nullopt, [&](const ChangePayload &) { ++oldChanges; });
    QVERIFY(f.joined(old, oldLog));
    // Asking for a name already in use gives a separate channel with its own bindings, not the old
    // object.
    RealtimeChannel *fresh = f.client->channel(QStringLiteral("server_members:s1"));
    fresh->onPostgresChanges(
        ChangeEvent::All, QStringLiteral("server_members"), std::nullopt, [&](const ChangePayload &) { ++newChanges; });
    fresh->subscribe(newLog.recorder());
    // The server ends the old join; the old channel steps aside instead of rejoining.
    QVERIFY(waitUntil([&] { return newLog.subscribed() && oldLog.count(ChannelStatus::Closed) == 1; }));
    f.client->removeChannel(old);
    // The list of leaves would be empty right after the removal in any case, so a wrong leave
    // needs time to arrive.
    QVERIFY(waitUntilQuiet());
    QVERIFY(f.server.leaves().isEmpty()); // leaving would have ended the new join
    // One join from each channel. A third would mean that the old channel had rejoined and pushed
    // the new one out in turn.
    QCOMPARE(f.server.joinsOf(QStringLiteral("server_members:s1")).size(), 2);
    f.server.pushChange(QStringLiteral("server_members"), QStringLiteral("INSERT"), kRow1);
    QVERIFY(waitUntil([&] { return newChanges == 1; }));
    // Both channels bound the same table without a filter, so only the takeover explains why the
    // old callback stays silent.
    QCOMPARE(oldChanges, 0);
}

void TestRealtimeChannels::callbackExceptionGoesToErrorZone()
{
    RealtimeFixture f;
    StatusLog log;
    int later = 0;
    RealtimeChannel *channel = f.client->channel(QStringLiteral("messages-c1"));
    // The throwing binding is registered first, so later reaching 1 shows that an exception in one
    // callback does not keep the next from running.
    channel->onPostgresChanges(ChangeEvent::Insert, QStringLiteral("messages"), std::nullopt,
        [&](const ChangePayload &) { throw core::PlainError(QStringLiteral("holder failed")); });
    channel->onPostgresChanges(
        ChangeEvent::Insert, QStringLiteral("messages"), std::nullopt, [&](const ChangePayload &) { ++later; });
    QVERIFY(f.joined(channel, log));
    f.server.pushChange(QStringLiteral("messages"), QStringLiteral("INSERT"), kRow1);
    QVERIFY(waitUntil([&] { return later == 1; }));
    // The exception ends up in the fixture's list of failures, once, with its description in front
    // of the message.
    QCOMPARE(f.failures, QStringList { QStringLiteral("Exception: holder failed") });
}

void TestRealtimeChannels::socketClosesWhenIdle()
{
    RealtimeFixture f;
    StatusLog log;
    QVERIFY(f.joined(f.client->channel(QStringLiteral("a")), log));
    // Removing the last channel is what makes the client close its socket; nothing here
    // disconnects it directly.
    f.client->removeAllChannels();
    QVERIFY(waitUntil([&] { return f.server.openConnections() == 0; }));
    QVERIFY(!f.client->isConnected());
    QVERIFY(waitUntilQuiet()); // and stays closed
    // connectionCount is a running total and openConnections the present number: after the close
    // the total is still 1, and the next join raises it to 2.
    QCOMPARE(f.server.connectionCount(), 1);

    StatusLog again;
    QVERIFY(f.joined(f.client->channel(QStringLiteral("b")), again));
    QCOMPARE(f.server.connectionCount(), 2);
}
