/*
 * Runs a realtime gateway against a real database and checks which subscribers receive which
 * postgres_changes frames; some tests ask the realtime schema's SQL functions directly who may see
 * a row. A socket test goes through subscribe, an SQL write, flush and changesOn, in that order.
 * subscribe adds a binding on a marker user, flush changes that user and waits for the frame, and
 * changesOn then collects what came before it, so an empty list means that nothing was sent.
 * Fixture, marker, flush counter and m_community are shared by the tests; some make a community of
 * their own.
 */
#include "tst_postgres_changes.h"

#include "gateway/db/pg_connection.h"
#include "phoenix_client.h"
#include "support/local_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <memory>
#include <vector>

using namespace quenli::testing;

namespace {

// Builds one entry of the postgres_changes list sent with a join. Without a filter the key is left
// out rather than sent empty, so binding("UPDATE", "users") has event, schema and table only.
QJsonObject binding(const QString &event, const QString &table, const QString &filter = {})
{
    QJsonObject entry { { QStringLiteral("event"), event }, { QStringLiteral("schema"), QStringLiteral("public") },
        { QStringLiteral("table"), table } };
    if (!filter.isEmpty())
        entry.insert(QStringLiteral("filter"), filter);
    return entry;
}

// The change sits under data, beside the ids of the bindings it matched. A payload without data
// gives an empty object, so the checks on its fields fail as ordinary comparisons.
QJsonObject dataOf(const QJsonObject &payload)
{
    return payload.value(u"data").toObject();
}

} // namespace

// Qt Test runs this once before the tests, and a failure here keeps them from running. The marker
// is a separate person whose row only flush changes, so a change to it can serve as a signal and
// nothing else.
void TestPostgresChanges::initTestCase()
{
    m_fixture = std::make_unique<RealtimeFixture>();
    QString error;
    QVERIFY2(m_fixture->start(&error), qPrintable(error));
    m_community = m_fixture->newCommunity();
    m_marker = m_fixture->newPerson(QStringLiteral("marker"));
}

// Ends the fixture as the last step of the run instead of leaving it to the destruction of the
// test object.
void TestPostgresChanges::cleanupTestCase()
{
    m_fixture.reset();
}

// Joins the channel with the caller's bindings and one more on the marker user. flush depends on
// that entry: on a channel joined without it the marker's frame would not come. The bindings are
// taken by value, so the added entry stays out of the caller's array. The result is true once the
// join was answered with ok and a system frame has come for the channel.
bool TestPostgresChanges::subscribe(
    PhoenixClient &client, const QString &name, QJsonArray bindings, const QString &token)
{
    bindings.append(
        binding(QStringLiteral("UPDATE"), QStringLiteral("users"), QStringLiteral("id=eq.") + m_marker.userId));
    const Frame reply = client.join(name, { { QStringLiteral("postgres_changes"), bindings } }, token);
    // The system frame is only waited for after an ok, so a refused join returns at once.
    return reply.status() == u"ok" && client.take(name, QStringLiteral("system"));
}

// Gives the marker user a new headline and waits until this channel gets the frame that carries
// it. Frames come in commit order, so whatever was committed earlier and was meant for this
// channel has arrived by then. The counter makes each mark unique, flush-1, flush-2 and so on: the
// marker's row is watched by every channel that subscribe joined, and a frame left from an earlier
// flush must not be taken for this one.
bool TestPostgresChanges::flush(PhoenixClient &client, const QString &name)
{
    const QString mark = QStringLiteral("flush-") + QString::number(++m_flushes);
    m_fixture->sql(
        QStringLiteral("update public.users set headline = $1 where id = $2::uuid"), { mark, m_marker.userId });
    // Frames that do not match have to stay with the client, because changesOn collects them after
    // the flush.
    return client
        .take([&](const Frame &frame) {
            // The topic is compared as well, since one client may hold several channels and each
            // gets its own frame for the marker.
            return frame.topic == QStringLiteral("realtime:") + name && frame.event == u"postgres_changes"
                && dataOf(frame.payload).value(u"record").toObject().value(u"headline").toString() == mark;
        })
        .has_value();
}

// Takes the changes waiting for one channel out of the client, in order of arrival, so a second
// call returns only what has come since. It passes a wait of 0 and does not wait for late frames;
// call flush on the same client and channel first. Changes to users are skipped because the
// marker's are among them, which is why the test on user rows collects its frames with a function
// of its own.
QList<QJsonObject> TestPostgresChanges::changesOn(PhoenixClient &client, const QString &name)
{
    QList<QJsonObject> changes;
    while (const std::optional<Frame> frame = client.take(
               [&](const Frame &candidate) {
                   return candidate.topic == QStringLiteral("realtime:") + name
                       && candidate.event == u"postgres_changes"
                       && dataOf(candidate.payload).value(u"table").toString() != u"users";
               },
               0))
        changes.append(frame->payload);
    return changes;
}

// A user row reaches each subscriber as they may see it, as the table reads
// give it: a private profile's fields stay hidden, an invisible user reads as
// offline, and filters test what the subscriber sees. A change that leaves
// a subscriber's view of the row as it was does not reach them.
void TestPostgresChanges::userRowsAreMaskedForEachSubscriber()
{
    // hidden will turn their profile private, ghost will go invisible, and viewer only watches.
    const Person hidden = m_fixture->newPerson(QStringLiteral("hidden"));
    const Person ghost = m_fixture->newPerson(QStringLiteral("ghost"));
    const Person viewer = m_fixture->newPerson(QStringLiteral("viewer"));
    // Done before anyone subscribes, so it adds no frame to the counts. With a display name
    // stored, the null the viewer gets later can only come from masking and not from a field that
    // was never set.
    m_fixture->sql(
        QStringLiteral("update public.users set display_name = 'Shown' where id = $1::uuid"), { hidden.userId });
    // Both settings are made local to the transaction, so they end with this do block and do not
    // affect later statements on the connection. The values are put into the text because a do
    // block takes no parameters.
    const auto asUser = [&](const Person &person, const QString &set) {
        // As the user's own client writes it: the write guards apply.
        m_fixture->sql(QStringLiteral("do $$ begin"
                                      " perform set_config('request.jwt.claims', '{\"sub\":\"%1\",\"role\":"
                                      "\"authenticated\"}', true);"
                                      " perform set_config('role', 'authenticated', true);"
                                      " update public.users set %2 where id = '%3'; end $$")
                           .arg(person.authId, set, person.userId));
    };
    PhoenixClient other;
    PhoenixClient self;
    QVERIFY(other.open(m_fixture->url(), m_fixture->anonKey()));
    QVERIFY(self.open(m_fixture->url(), m_fixture->anonKey()));
    const QString people = QStringLiteral("people");
    // The second binding tests what filters look at. Were it compared with the stored row, ghost's
    // change would match both bindings and carry two ids; the viewer sees "offline", so it must
    // carry one.
    QVERIFY(subscribe(other, people,
        { binding(QStringLiteral("UPDATE"), QStringLiteral("users")),
            binding(QStringLiteral("UPDATE"), QStringLiteral("users"), QStringLiteral("status=eq.invisible")) },
        m_fixture->tokenFor(viewer)));
    QVERIFY(subscribe(
        self, people, { binding(QStringLiteral("UPDATE"), QStringLiteral("users")) }, m_fixture->tokenFor(hidden)));

    // This changes the row for both sockets: the viewer loses sight of the fields, while hidden
    // sees the new values. The heartbeat after it changes hidden's own view alone, which gives the
    // counts of 1 and 2 checked below.
    asUser(hidden, QStringLiteral("profile_privacy = 'private', headline = 'secret', status = 'online'"));
    asUser(hidden, QStringLiteral("last_seen = now()")); // a heartbeat: nothing others see changes
    asUser(ghost, QStringLiteral("status = 'invisible', last_seen = now()"));
    asUser(ghost, QStringLiteral("status = 'invisible', last_seen = now()")); // not even written
    // Each socket is flushed for itself, as a frame that has arrived on one says nothing about the
    // other.
    QVERIFY(flush(other, people));
    QVERIFY(flush(self, people));

    // Picks frames by the id in their record, because here the changes under test are on users
    // themselves; the marker's frames have another id and are left alone. The topic need not be
    // compared, since each of these clients has joined a single channel.
    const auto rowsOn = [&](PhoenixClient &client, const QString &userId) {
        QList<QJsonObject> rows;
        while (const std::optional<Frame> frame = client.take(
                   [&](const Frame &candidate) {
                       return candidate.event == u"postgres_changes"
                           && dataOf(candidate.payload).value(u"record").toObject().value(u"id").toString() == userId;
                   },
                   0))
            rows.append(frame->payload);
        return rows;
    };
    const QList<QJsonObject> hiddenSeen = rowsOn(other, hidden.userId);
    QCOMPARE(hiddenSeen.size(), 1);
    const QJsonObject record = dataOf(hiddenSeen.first()).value(u"record").toObject();
    // A masked field must still be in the record with null as its value, so the record keeps its
    // shape. A missing key fails the check too, and the key's name is printed.
    for (const char *key : { "status", "headline", "display_name", "auth_id", "server_order" })
        QVERIFY2(record.contains(QLatin1String(key)) && record.value(QLatin1String(key)).isNull(), key);
    // last_seen is not nulled but repeats the creation time. That is why the heartbeat left the
    // viewer's copy of the row as it was.
    QCOMPARE(record.value(u"last_seen"), record.value(u"created_at"));

    const QList<QJsonObject> ownSeen = rowsOn(self, hidden.userId);
    // The profile change comes first and the heartbeat second, so first() below is the frame with
    // the secret headline.
    QCOMPARE(ownSeen.size(), 2);
    const QJsonObject own = dataOf(ownSeen.first()).value(u"record").toObject();
    QCOMPARE(own.value(u"headline").toString(), QStringLiteral("secret"));
    QCOMPARE(own.value(u"auth_id").toString(), hidden.authId);

    const QList<QJsonObject> ghostSeen = rowsOn(other, ghost.userId);
    QCOMPARE(ghostSeen.size(), 1);
    QCOMPARE(ghostSeen.first().value(u"ids").toArray().size(), 1); // the status filter never matched
    QCOMPARE(
        dataOf(ghostSeen.first()).value(u"record").toObject().value(u"status").toString(), QStringLiteral("offline"));
}

// Three messages go to three channels, and filter and rights together decide who hears of them.
// Bob's filter on X leaves him "in x"; his filter on the staff channel would pass the staff note,
// but his rights do not. Carol filters nothing and has no rights in the server. Alice's filter and
// rights both pass the staff note.
void TestPostgresChanges::insertsFollowFiltersAndRights()
{
    const Community &c = m_community;
    PhoenixClient bob;
    PhoenixClient carol;
    PhoenixClient alice;
    QVERIFY(bob.open(m_fixture->url(), m_fixture->anonKey()));
    QVERIFY(carol.open(m_fixture->url(), m_fixture->anonKey()));
    QVERIFY(alice.open(m_fixture->url(), m_fixture->anonKey()));
    const QString inX = QStringLiteral("channel_id=eq.") + c.channelX;
    const QString inHidden = QStringLiteral("channel_id=eq.") + c.hidden;
    QVERIFY(subscribe(bob, QStringLiteral("x"), { binding(QStringLiteral("INSERT"), QStringLiteral("messages"), inX) },
        m_fixture->tokenFor(c.bob)));
    // The join succeeds although Bob may not view this channel: rights are applied to the rows and
    // not to the filter he asks for.
    QVERIFY(subscribe(bob, QStringLiteral("staff"),
        { binding(QStringLiteral("INSERT"), QStringLiteral("messages"), inHidden) }, m_fixture->tokenFor(c.bob)));
    QVERIFY(subscribe(carol, QStringLiteral("all"), { binding(QStringLiteral("*"), QStringLiteral("messages")) },
        m_fixture->tokenFor(c.carol)));
    QVERIFY(subscribe(alice, QStringLiteral("staff"),
        { binding(QStringLiteral("INSERT"), QStringLiteral("messages"), inHidden) }, m_fixture->tokenFor(c.alice)));

    // Only Carol's unfiltered binding covers this message, and she is a stranger to the server, so
    // nobody is sent it.
    m_fixture->insertMessage(c.channelY, c.alice, QStringLiteral("in y"));
    const QString staffNote = m_fixture->insertMessage(c.hidden, c.alice, QStringLiteral("staff only"));
    const QString inXId = m_fixture->insertMessage(c.channelX, c.alice, QStringLiteral("in x"));
    // A flush speaks for one client and one channel, so all four subscriptions need theirs before
    // an empty list means anything.
    QVERIFY(flush(bob, QStringLiteral("x")));
    QVERIFY(flush(bob, QStringLiteral("staff")));
    QVERIFY(flush(carol, QStringLiteral("all")));
    QVERIFY(flush(alice, QStringLiteral("staff")));

    const QList<QJsonObject> xChanges = changesOn(bob, QStringLiteral("x"));
    QCOMPARE(xChanges.size(), 1);
    const QJsonObject data = dataOf(xChanges.first());
    QCOMPARE(data.value(u"schema").toString(), QStringLiteral("public"));
    QCOMPARE(data.value(u"table").toString(), QStringLiteral("messages"));
    QCOMPARE(data.value(u"type").toString(), QStringLiteral("INSERT"));
    // For a missing key value() gives undefined, and isNull is false for that. The check therefore
    // asks for an errors key that is present and null.
    QVERIFY(data.value(u"errors").isNull());
    // An insert has no earlier row, and the key is then left out instead of being null.
    QVERIFY(!data.contains(u"old_record"));
    // The time must be in UTC with exactly three decimals, as in 2026-05-01T10:00:00.500Z.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                 .match(data.value(u"commit_timestamp").toString())
                 .hasMatch(),
        qPrintable(data.value(u"commit_timestamp").toString()));
    const QJsonObject record = data.value(u"record").toObject();
    QCOMPARE(record.value(u"id").toString(), inXId);
    QCOMPARE(record.value(u"content").toString(), QStringLiteral("in x"));
    QVERIFY(record.value(u"pinned_at").isNull());
    const QJsonArray columns = data.value(u"columns").toArray();
    // The object is wrapped in parentheses because the commas inside its braces would otherwise
    // split the macro's arguments.
    QCOMPARE(columns.first().toObject(),
        (QJsonObject {
            { QStringLiteral("name"), QStringLiteral("id") }, { QStringLiteral("type"), QStringLiteral("uuid") } }));
    QVERIFY(columns.contains(QJsonObject { { QStringLiteral("name"), QStringLiteral("created_at") },
        { QStringLiteral("type"), QStringLiteral("timestamptz") } }));
    // The ids are those of the join reply's entry that matched.
    QCOMPARE(xChanges.first().value(u"ids").toArray().size(), 1);

    QVERIFY2(
        changesOn(bob, QStringLiteral("staff")).isEmpty(), "a member who cannot view a channel hears nothing of it");
    QVERIFY2(changesOn(carol, QStringLiteral("all")).isEmpty(), "a stranger hears nothing of the server");
    const QList<QJsonObject> staffChanges = changesOn(alice, QStringLiteral("staff"));
    QCOMPARE(staffChanges.size(), 1);
    QCOMPARE(dataOf(staffChanges.first()).value(u"record").toObject().value(u"id").toString(), staffNote);
}

// A change reaches the channels listening to its table or to its whole
// schema, once each however many of their bindings match, and none that
// listen elsewhere, have left, or were joined again for another table.
void TestPostgresChanges::changesReachTheChannelsListeningToTheirTable()
{
    const Community &c = m_community;
    PhoenixClient bob;
    QVERIFY(bob.open(m_fixture->url(), m_fixture->anonKey()));
    const QString token = m_fixture->tokenFor(c.bob);
    const QJsonObject messages = binding(QStringLiteral("INSERT"), QStringLiteral("messages"));
    const QJsonObject reactions = binding(QStringLiteral("INSERT"), QStringLiteral("message_reactions"));
    // Without a table key the entry covers the whole schema, and "*" takes inserts, updates and
    // deletes alike.
    const QJsonObject schema { { QStringLiteral("event"), QStringLiteral("*") },
        { QStringLiteral("schema"), QStringLiteral("public") } };
    QVERIFY(subscribe(bob, QStringLiteral("table"), { messages }, token));
    QVERIFY(subscribe(bob, QStringLiteral("schema"), { schema }, token));
    // One insert matches both entries here, and it must come as a single frame with two ids, not
    // as two frames.
    QVERIFY(subscribe(bob, QStringLiteral("both"), { messages, schema }, token));
    QVERIFY(subscribe(bob, QStringLiteral("other"), { reactions }, token));
    QVERIFY(subscribe(bob, QStringLiteral("left"), { messages }, token));
    // The answer is awaited, so the leave has been handled before the message is inserted.
    QVERIFY(bob.replyTo(bob.send(
        QStringLiteral("realtime:left"), QStringLiteral("phx_leave"), {}, bob.joinRefOf(QStringLiteral("left")))));
    // The second join on the same topic comes without a leave in between. It must replace the
    // first one's bindings, so the messages entry no longer counts even though it was accepted.
    QVERIFY(subscribe(bob, QStringLiteral("rejoined"), { messages }, token));
    QVERIFY(subscribe(bob, QStringLiteral("rejoined"), { reactions }, token));

    const QString id = m_fixture->insertMessage(c.channelX, c.alice, QStringLiteral("listened"));
    struct Case {
        const char *channel;
        qsizetype ids; // of the one change it gets; 0 for none
    };
    // "left" is not in the table because its marker binding went with the channel: a flush on it
    // would wait in vain. It is checked by itself at the end.
    const Case cases[] = { { "table", 1 }, { "schema", 1 }, { "both", 2 }, { "other", 0 }, { "rejoined", 0 } };
    for (const Case &test : cases)
        QVERIFY2(flush(bob, QLatin1String(test.channel)), test.channel);
    // One socket gets its frames in commit order: what the channel that left
    // was sent would be in by now.
    for (const Case &test : cases) {
        const QList<QJsonObject> changes = changesOn(bob, QLatin1String(test.channel));
        // One frame is the most a channel may get; "both" shows its second match in the ids and
        // not in the number of frames.
        QCOMPARE(changes.size(), test.ids > 0 ? 1 : 0);
        if (test.ids == 0)
            continue;
        QCOMPARE(dataOf(changes.first()).value(u"record").toObject().value(u"id").toString(), id);
        QCOMPARE(changes.first().value(u"ids").toArray().size(), test.ids);
    }
    QVERIFY(changesOn(bob, QStringLiteral("left")).isEmpty());
}

// Takes one message through insert, update and delete under a single "*" binding and checks what
// each frame carries: the update has both the new and the old row, the delete has only the old
// one.
void TestPostgresChanges::updatesAndDeletesCarryTheirRows()
{
    const Community &c = m_community;
    PhoenixClient bob;
    QVERIFY(bob.open(m_fixture->url(), m_fixture->anonKey()));
    QVERIFY(subscribe(bob, QStringLiteral("x"),
        { binding(QStringLiteral("*"), QStringLiteral("messages"), QStringLiteral("channel_id=eq.") + c.channelX) },
        m_fixture->tokenFor(c.bob)));
    // One step at a time: an insert or update is checked against the row as
    // it stands when the check runs, so a row already gone is not sent.
    const QString id = m_fixture->insertMessage(c.channelX, c.alice, QStringLiteral("first"));
    QVERIFY(flush(bob, QStringLiteral("x")));
    m_fixture->sql(QStringLiteral("update public.messages set content = 'second' where id = $1::uuid"), { id });
    QVERIFY(flush(bob, QStringLiteral("x")));
    m_fixture->sql(QStringLiteral("delete from public.messages where id = $1::uuid"), { id });
    QVERIFY(flush(bob, QStringLiteral("x")));

    const QList<QJsonObject> changes = changesOn(bob, QStringLiteral("x"));
    // The frames come in the order of the steps, so index 1 is the update and index 2 the delete.
    QCOMPARE(changes.size(), 3);
    const QJsonObject update = dataOf(changes.at(1));
    QCOMPARE(update.value(u"type").toString(), QStringLiteral("UPDATE"));
    QCOMPARE(update.value(u"record").toObject().value(u"content").toString(), QStringLiteral("second"));
    // Messages keep their whole old row (full replica identity).
    QCOMPARE(update.value(u"old_record").toObject().value(u"content").toString(), QStringLiteral("first"));

    const QJsonObject removal = dataOf(changes.at(2));
    QCOMPARE(removal.value(u"type").toString(), QStringLiteral("DELETE"));
    // Like old_record on an insert, the side that does not exist is left out and not sent as null.
    QVERIFY(!removal.contains(u"record"));
    // Under row security a delete carries the key alone.
    QCOMPARE(removal.value(u"old_record").toObject(), (QJsonObject { { QStringLiteral("id"), id } }));
}

// The deleted row is the very one that made Bob a member, so a check of his rights made after the
// delete would refuse him; he has to hear of it all the same. The community is made for this test
// alone, because the others count on Bob being a member of the shared one.
void TestPostgresChanges::removedMemberHearsOfTheRemoval()
{
    const Community c = m_fixture->newCommunity();
    PhoenixClient bob;
    QVERIFY(bob.open(m_fixture->url(), m_fixture->anonKey()));
    const QString name = QStringLiteral("server_members:") + c.server;
    QVERIFY(subscribe(bob, name,
        { binding(QStringLiteral("*"), QStringLiteral("server_members"), QStringLiteral("server_id=eq.") + c.server) },
        m_fixture->tokenFor(c.bob)));
    m_fixture->sql(
        QStringLiteral("delete from public.server_members where server_id = $1::uuid and user_id = $2::uuid"),
        { c.server, c.bob.userId });
    QVERIFY(flush(bob, name));

    const QList<QJsonObject> changes = changesOn(bob, name);
    QCOMPARE(changes.size(), 1);
    const QJsonObject data = dataOf(changes.first());
    QCOMPARE(data.value(u"type").toString(), QStringLiteral("DELETE"));
    // The comparison is on the whole object, so any further column of the removed row would fail
    // it. The filter's server_id is one of the two columns that are sent.
    QCOMPARE(data.value(u"old_record").toObject(),
        (QJsonObject { { QStringLiteral("server_id"), c.server }, { QStringLiteral("user_id"), c.bob.userId } }));
}

// A filter on a column beyond the key would tell of a deleted row, so it
// matches only for subscribers whose rights covered that row.
void TestPostgresChanges::deleteFiltersNeedReadRights()
{
    const Community &c = m_community;
    // The random part keeps messages from other tests from matching the filter. Both messages
    // below get the same text, so the filter cannot tell them apart and only the rights decide.
    const QString secret = QStringLiteral("staff secret ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString hiddenNote = m_fixture->insertMessage(c.hidden, c.alice, secret);
    const QString openNote = m_fixture->insertMessage(c.channelX, c.alice, secret);
    PhoenixClient bob;
    PhoenixClient carol;
    PhoenixClient alice;
    for (PhoenixClient *client : { &bob, &carol, &alice })
        QVERIFY(client->open(m_fixture->url(), m_fixture->anonKey()));
    // All three subscribers send the same bindings, so a difference in what they receive can only
    // come from who they are.
    const QJsonArray bindings { binding(
        QStringLiteral("DELETE"), QStringLiteral("messages"), QStringLiteral("content=eq.\"%1\"").arg(secret)) };
    QVERIFY(subscribe(bob, QStringLiteral("guess"), bindings, m_fixture->tokenFor(c.bob)));
    QVERIFY(subscribe(carol, QStringLiteral("guess"), bindings, m_fixture->tokenFor(c.carol)));
    QVERIFY(subscribe(alice, QStringLiteral("guess"), bindings, m_fixture->tokenFor(c.alice)));

    const QString remove = QStringLiteral("delete from public.messages where id = $1::uuid");
    // The staff note goes first, and Alice's expected list below relies on that order.
    m_fixture->sql(remove, { hiddenNote });
    m_fixture->sql(remove, { openNote });
    for (PhoenixClient *client : { &bob, &carol, &alice })
        QVERIFY(flush(*client, QStringLiteral("guess")));

    // The ids are read from old_record, since a delete has no record.
    const auto removedIds = [&](PhoenixClient &client) {
        QStringList ids;
        for (const QJsonObject &change : changesOn(client, QStringLiteral("guess")))
            ids.append(dataOf(change).value(u"old_record").toObject().value(u"id").toString());
        return ids;
    };
    // Bob can read channel X but not the staff channel, Carol neither and Alice both. Bob's
    // missing entry matters most: a frame for the staff note would confirm to him that a message
    // with the text he asked for existed.
    QCOMPARE(removedIds(bob), QStringList { openNote });
    QCOMPARE(removedIds(carol), QStringList());
    QCOMPARE(removedIds(alice), (QStringList { hiddenNote, openNote }));
}

// A voice row moving from one channel to another: watchers of either channel
// see it come and go, deletes reach the filter the old row matched, and a
// stranger hears nothing.
void TestPostgresChanges::rowMovedOutOfAFilterReachesIt()
{
    // The test adds channels and voice rows, so it works in a community of its own.
    const Community c = m_fixture->newCommunity();
    const QString newVoice = QStringLiteral(
        "insert into public.channels (server_id, name, type) values ($1::uuid, $2, 'voice') returning id::text");
    const QString a = m_fixture->sql(newVoice, { c.server, QStringLiteral("lounge") });
    const QString b = m_fixture->sql(newVoice, { c.server, QStringLiteral("stage") });
    const auto watch = [&](const QString &channel) {
        return QJsonArray { binding(
            QStringLiteral("*"), QStringLiteral("voice_participants"), QStringLiteral("channel_id=eq.") + channel) };
    };
    // Bob watches each of the two channels on a socket of its own, so what one filter lets through
    // is not mixed with what the other does. Carol uses the same filter as the first of them and
    // differs only in her rights.
    PhoenixClient bobInA;
    PhoenixClient bobInB;
    PhoenixClient carolInA;
    for (PhoenixClient *client : { &bobInA, &bobInB, &carolInA })
        QVERIFY(client->open(m_fixture->url(), m_fixture->anonKey()));
    QVERIFY(subscribe(bobInA, QStringLiteral("voice-a"), watch(a), m_fixture->tokenFor(c.bob)));
    QVERIFY(subscribe(bobInB, QStringLiteral("voice-b"), watch(b), m_fixture->tokenFor(c.bob)));
    QVERIFY(subscribe(carolInA, QStringLiteral("voice-a"), watch(a), m_fixture->tokenFor(c.carol)));

    const QString move
        = QStringLiteral("update public.voice_participants set channel_id = $1::uuid where user_id = $2::uuid");
    // The loop passes the channel as $1 and Alice's id as $2 to each step, which is why the insert
    // names its values in the order $2, $1. Alice goes into a, moves to b, comes back to a and
    // leaves.
    const QStringList steps[] = {
        { QStringLiteral("insert into public.voice_participants (user_id, channel_id) values ($2::uuid, $1::uuid)"),
            a },
        { move, b },
        { move, a },
        { QStringLiteral("delete from public.voice_participants where channel_id = $1::uuid and user_id = $2::uuid"),
            a },
    };
    for (const QStringList &step : steps) {
        m_fixture->sql(step.at(0), { step.at(1), c.alice.userId });
        // One at a time: a row is checked as it stands when its change is read.
        for (PhoenixClient *client : { &bobInA, &bobInB })
            QVERIFY(flush(*client, client == &bobInA ? QStringLiteral("voice-a") : QStringLiteral("voice-b")));
    }
    // One flush after the loop is enough for Carol: she is to hear nothing of any step, so it does
    // not matter at which step a frame would have come.
    QVERIFY(flush(carolInA, QStringLiteral("voice-a")));

    // type, new channel, old channel
    const auto seen = [&](PhoenixClient &client, const QString &name) {
        // A missing row or column reads as an empty string, so the lists also show what a frame
        // did not carry.
        QList<QStringList> changes;
        for (const QJsonObject &change : changesOn(client, name)) {
            const QJsonObject data = dataOf(change);
            changes.append(
                { data.value(u"type").toString(), data.value(u"record").toObject().value(u"channel_id").toString(),
                    data.value(u"old_record").toObject().value(u"channel_id").toString() });
        }
        return changes;
    };
    // A null QString equals the empty string that toString gives for a missing value.
    const QString none;
    // The move to b reaches this filter through the old row, whose channel was a, and the way back
    // through the new row. The delete arrives too, though its frame does not carry the channel_id
    // that the filter tests.
    QCOMPARE(seen(bobInA, QStringLiteral("voice-a")),
        (QList<QStringList> { { QStringLiteral("INSERT"), a, none }, { QStringLiteral("UPDATE"), b, a },
            { QStringLiteral("UPDATE"), a, b }, { QStringLiteral("DELETE"), none, none } }));
    // Here the arrival matches through the new row and the departure through the old one. The
    // insert and the delete both happened in a, so they must not show up.
    QCOMPARE(seen(bobInB, QStringLiteral("voice-b")),
        (QList<QStringList> { { QStringLiteral("UPDATE"), b, a }, { QStringLiteral("UPDATE"), a, b } }));
    QVERIFY2(seen(carolInA, QStringLiteral("voice-a")).isEmpty(), "a stranger hears nothing of the server");
}

// Enough subscribers that their checks are split across connections, members
// and strangers taking turns, so an answer given to the wrong subscriber
// shows; changes committed together are checked at the same time and must
// still arrive once each, in commit order.
void TestPostgresChanges::manySubscribersGetEveryChangeInOrder()
{
    // Members are added here by the dozen, so the shared community is left as it is.
    const Community c = m_fixture->newCommunity();
    // Enough sockets that a change's frames are written by several threads.
    constexpr int kSubscribers = 40;
    // With every third message a large one, ten of the thirty take the way through the outbox and
    // lie between smaller ones.
    constexpr int kMessages = 30;
    std::vector<std::unique_ptr<PhoenixClient>> clients;
    QList<bool> members;
    const QJsonArray bindings { binding(
        QStringLiteral("INSERT"), QStringLiteral("messages"), QStringLiteral("channel_id=eq.") + c.channelX) };
    // Two strangers whose subs the checks' array must quote and escape.
    const QStringList oddSubs { QStringLiteral(R"(quote"and\back)"), QStringLiteral("gr\u00fc\u00dfe") };
    for (int i = 0; i < kSubscribers; ++i) {
        // Even numbers are members and odd ones strangers, so neighbours expect opposite results.
        // 0 and 2 are Bob, 1 and 3 Carol; 5 and 7 take the two odd subs, where i == 7 gives the
        // index 0 or 1; the rest are new people.
        const bool member = i % 2 == 0;
        // Bob and Carol twice each, with tokens that end at different times.
        Person person = i < 4  ? (member ? c.bob : c.carol)
            : i == 5 || i == 7 ? Person { oddSubs.at(i == 7), {} }
                               : m_fixture->newPerson(QStringLiteral("fan"));
        // Bob, at 0 and 2, belongs to the server already. The new people at 4, 6, 8 and so on have
        // to be added before they subscribe.
        if (member && i >= 4)
            m_fixture->sql(
                QStringLiteral("insert into public.server_members (server_id, user_id) values ($1::uuid, $2::uuid)"),
                { c.server, person.userId });
        clients.push_back(std::make_unique<PhoenixClient>());
        QVERIFY(clients.back()->open(m_fixture->url(), m_fixture->anonKey()));
        QVERIFY(subscribe(*clients.back(), QStringLiteral("x"), bindings, m_fixture->tokenFor(person, 3600 + i)));
        members.append(member);
    }
    // Every third change is too large for its notification and is read from
    // the outbox, between changes that arrive with theirs.
    const QString ids = m_fixture->sql(
        QStringLiteral("with added as (insert into public.messages (channel_id, user_id, content, attachments)"
                       " select $1::uuid, $2::uuid, 'm' || n, case when n % 3 = 0 then jsonb_build_array("
                       "   jsonb_build_object('path', 'a/b.txt', 'type', 'file', 'filename', repeat('x', 9000)))"
                       "   else '[]'::jsonb end"
                       " from generate_series(1, $3::int) n returning id, content)"
                       " select string_agg(id::text, ',' order by substr(content, 2)::int) from added"),
        { c.channelX, c.alice.userId, QString::number(kMessages) });
    // The query sorts the ids by the number after the m, cast to int, because as text "10" would
    // come before "2". This is the order in which the messages were generated and must be
    // delivered.
    const QStringList expected = ids.split(u',');
    QCOMPARE(expected.size(), kMessages);
    // One leaves while its frames are still on their way to it.
    clients.front()->socket().abort();
    // Starts at 1, since client 0 was cut off just above.
    for (int i = 1; i < kSubscribers; ++i) {
        PhoenixClient &client = *clients.at(size_t(i));
        QVERIFY(flush(client, QStringLiteral("x")));
        QStringList got;
        for (const QJsonObject &change : changesOn(client, QStringLiteral("x")))
            got.append(dataOf(change).value(u"record").toObject().value(u"id").toString());
        // Comparing the whole lists catches a lost change, a doubled one and a swapped pair alike.
        // A stranger's list has to be empty.
        QCOMPARE(got, members.at(i) ? expected : QStringList());
    }
}

// The checks run every subscriber in one go on a plan kept between them; one
// whose probe fails (here a role the database does not know) is refused
// without costing the others, and each answer follows its own role and user
// however the roles take turns.
void TestPostgresChanges::failingProbeAnswersForItselfAlone()
{
    // Asks realtime.visible_to directly, without the gateway or a socket. The function takes a
    // table, a row's key and an array of claims, and returns one flag for each entry in the same
    // order.
    const Community &c = m_community;
    const QString id = m_fixture->insertMessage(c.channelX, c.alice, QStringLiteral("probe"));
    // The role is separate from the person so that Bob can ask under his own role, an unknown one
    // and anon.
    const auto claimsOf = [](const Person &person, const QString &role) {
        return QJsonObject { { QStringLiteral("sub"), person.authId }, { QStringLiteral("role"), role } };
    };
    const QString authenticated = QStringLiteral("authenticated");
    // The expected flags by position are Bob t, unknown role f, Carol f, Bob as anon f, Alice t,
    // Carol f, Bob t. Bob signed in comes both before and after the failing entry, so a role or
    // user left over from another probe would change his second answer.
    const QJsonArray claims { claimsOf(c.bob, authenticated), claimsOf(c.bob, QStringLiteral("no_such_role")),
        claimsOf(c.carol, authenticated), claimsOf(c.bob, QStringLiteral("anon")), claimsOf(c.alice, authenticated),
        claimsOf(c.carol, authenticated), claimsOf(c.bob, authenticated) };
    // Twice: the second call finds the probe prepared.
    for (int round = 0; round < 2; ++round) {
        const QString answers = m_fixture->sql(
            QStringLiteral("select realtime.visible_to('public.messages'::regclass, jsonb_build_object('id', $1::text),"
                           " array(select jsonb_array_elements($2::jsonb)))::text"),
            { id, QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact)) });
        // This is PostgreSQL's text form of a boolean array: seven flags for seven claims. The
        // entry that fails gives f and does not raise an error, which would have failed the whole
        // statement.
        QCOMPARE(answers, QStringLiteral("{t,f,f,f,t,f,t}"));
    }
}

// Many subscribers may be checked in one statement, each under its own
// claims. A policy whose subquery the database would run once for all of them
// must still answer each subscriber alone: a table of policy forms, each with
// a row of Alice's and one of Bob's, asked by subscribers of mixed roles.
void TestPostgresChanges::everySubscriberIsCheckedUnderItsOwnClaims()
{
    const Community &c = m_community;
    // PostgreSQL can inline a plain SQL function such as is_me into the policy that calls it. It
    // cannot inline owns, which is plpgsql and security definer, so the two reach auth.uid() by
    // different routes.
    for (const char *statement : {
             "create schema if not exists probe_forms",
             "grant usage on schema probe_forms to authenticated",
             "create or replace function probe_forms.is_me(p_owner uuid) returns boolean"
             " language sql stable as 'select p_owner = auth.uid()'",
             "create or replace function probe_forms.owns(p_owner uuid) returns boolean"
             " language plpgsql stable security definer set search_path = pg_catalog as"
             " 'begin return p_owner = (select auth.uid()); end'",
         })
        m_fixture->sql(QString::fromLatin1(statement));
    struct Form {
        const char *name;
        const char *policy;
    };
    // All five forms say the same, that the owner is the user who asks. They differ in how the
    // database may evaluate auth.uid(): in "subquery" it depends on nothing in the row, so the
    // planner may compute it once and reuse the value, which would give one subscriber's answer to
    // the next.
    const Form forms[] = {
        { "per_row", "owner = auth.uid()" },
        { "subquery", "owner = (select auth.uid())" },
        { "exists", "exists (select 1 where owner = auth.uid())" },
        { "inlined", "probe_forms.is_me(owner)" },
        { "definer", "probe_forms.owns(owner)" },
    };
    const auto claimsOf = [](const Person &person, const QString &role) {
        return QJsonObject { { QStringLiteral("sub"), person.authId }, { QStringLiteral("role"), role } };
    };
    const QString authenticated = QStringLiteral("authenticated");
    const QJsonArray claims { claimsOf(c.alice, authenticated), claimsOf(c.bob, QStringLiteral("anon")),
        claimsOf(c.bob, authenticated), claimsOf(c.carol, authenticated), claimsOf(c.alice, authenticated) };
    const QString claimsJson = QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    for (const Form &form : forms) {
        const QString table = QStringLiteral("probe_forms.") + QLatin1String(form.name);
        const QString policy = QLatin1String(form.policy);
        // Names of tables and policy conditions cannot be sent as parameters, so they are put into
        // the text from the constants above. The table has to come first, as the other three
        // statements refer to it.
        for (const QString &statement :
            { QStringLiteral("create table %1 (id uuid primary key default gen_random_uuid(), owner uuid)").arg(table),
                QStringLiteral("alter table %1 enable row level security").arg(table),
                QStringLiteral("grant select on %1 to authenticated").arg(table),
                QStringLiteral("create policy visible on %1 for select to authenticated using (%2)")
                    .arg(table, policy) })
            m_fixture->sql(statement);
        // Adds a row for the given owner and returns the flags for it. The owner is stored as
        // authId and not as userId, because the policies compare it with auth.uid().
        const auto answersFor = [&](const Person &owner) {
            const QString id = m_fixture->sql(
                QStringLiteral("insert into %1 (owner) values ($1::uuid) returning id::text").arg(table),
                { owner.authId });
            return m_fixture->sql(QStringLiteral("select realtime.visible_to($1::regclass, jsonb_build_object('id',"
                                                 " $2::text), array(select jsonb_array_elements($3::jsonb)))::text"),
                { table, id, claimsJson });
        };
        // Alice is first and last in the claims and Bob, signed in, is third. The second entry is
        // Bob as anon: he gets f even for his own row, since the grant and the policy name
        // authenticated only.
        QCOMPARE(answersFor(c.alice), QStringLiteral("{t,f,f,f,t}"));
        QCOMPARE(answersFor(c.bob), QStringLiteral("{f,f,t,f,f}"));
    }
}

// A stored row is found by all of its key's columns, each read as its own
// type (uuid and text here): a key that matches in some columns only finds
// nothing, whoever asks.
void TestPostgresChanges::storedRowIsFoundByEveryKeyColumn()
{
    const Community &c = m_community;
    // Both the message and the reaction are real and visible to Bob, so any f he gets below comes
    // from the key and not from his rights.
    const QString message = m_fixture->insertMessage(c.channelX, c.alice, QStringLiteral("keyed"));
    const QString reaction = m_fixture->sql(
        QStringLiteral("insert into public.message_reactions (message_id, message_table, user_id, emoji)"
                       " values ($1::uuid, 'messages', $2::uuid, 'ok') returning id::text"),
        { message, c.alice.userId });
    const QJsonArray claims { QJsonObject { { QStringLiteral("sub"), c.bob.authId },
                                  { QStringLiteral("role"), QStringLiteral("authenticated") } },
        QJsonObject {
            { QStringLiteral("sub"), c.carol.authId }, { QStringLiteral("role"), QStringLiteral("authenticated") } } };
    // Builds the key from all three columns, so that a call can put a wrong value in one of them
    // and leave the others right.
    const auto answers = [&](const QString &id, const QString &messageId, const QString &table) {
        const QJsonObject key { { QStringLiteral("id"), id }, { QStringLiteral("message_id"), messageId },
            { QStringLiteral("message_table"), table } };
        return m_fixture->sql(QStringLiteral("select realtime.visible_to('public.message_reactions'::regclass,"
                                             " $1::jsonb, array(select jsonb_array_elements($2::jsonb)))::text"),
            { QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact)),
                QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact)) });
    };
    // Bob is a member, Carol is not.
    QCOMPARE(answers(reaction, message, QStringLiteral("messages")), QStringLiteral("{t,f}"));
    // The id alone would find the reaction. With another message_table the key names no stored
    // row, so Bob is refused just like Carol.
    QCOMPARE(answers(reaction, message, QStringLiteral("direct_messages")), QStringLiteral("{f,f}"));
    // The reaction's id stands in the place of the message's. It is a valid uuid, so the lookup
    // fails for want of a match and not because of a cast.
    QCOMPARE(answers(reaction, reaction, QStringLiteral("messages")), QStringLiteral("{f,f}"));
}

// Messages are checked for all signed-in subscribers in one join instead of
// running the channel rule once per subscriber: both must answer alike, for a
// stored row and for the old values of a deleted one. A
// table of who reads which channel's message: the owner, a member, an
// outsider, a member whose role opens the staff channel, one whose role is
// denied a channel, and claims that name nobody or another role.
void TestPostgresChanges::channelRowsAreCheckedForAllSubscribersAtOnce()
{
    const Community &c = m_community;
    const Person dave = m_fixture->newPerson(QStringLiteral("dave"));
    const Person erin = m_fixture->newPerson(QStringLiteral("erin"));
    const QString barred = m_fixture->sql(
        QStringLiteral("insert into public.channels (server_id, name) values ($1::uuid, 'barred') returning id::text"),
        { c.server });
    // One statement adds the member, creates the role and ties the two together. The last insert
    // takes the ids from the returning clauses, because the parts of such a statement do not see
    // each other's new rows in the tables. What it returns is the role's id, which the override
    // for Erin needs.
    const QString giveRole = QStringLiteral(
        "with member as (insert into public.server_members (server_id, user_id) values ($1::uuid, $2::uuid)"
        "                returning id),"
        "     role as (insert into public.server_roles (server_id, name, permissions) values ($1::uuid, $3, $4::bigint)"
        "              returning id)"
        " insert into public.member_roles (member_id, role_id) select member.id, role.id from member, role"
        " returning role_id::text");
    // Dave's role keeps the view the staff channel denies the default role;
    // Erin's has no rights of its own and is denied the barred channel.
    m_fixture->sql(giveRole, { c.server, dave.userId, QStringLiteral("staff"), QStringLiteral("933505") });
    const QString muted
        = m_fixture->sql(giveRole, { c.server, erin.userId, QStringLiteral("muted"), QStringLiteral("0") });
    // The override names only Erin's role, so Alice, Bob and Dave can still read the channel.
    m_fixture->sql(QStringLiteral("insert into public.channel_permission_overrides (channel_id, role_id, deny)"
                                  " values ($1::uuid, $2::uuid, 1)"),
        { barred, muted });
    // Makes sure first that messages is a table the single join applies to. Otherwise both sides
    // of the comparison below could be running the policies, and their agreement would show
    // nothing.
    QCOMPARE(m_fixture->sql(QStringLiteral("select realtime.channel_policy_column('public.messages')::text")),
        QStringLiteral("channel_id"));

    // A null sub leaves the key out altogether, which is a different case from a sub that is
    // present but is no uuid.
    const auto claimsOf = [](const QString &sub, const QString &role) {
        QJsonObject claims { { QStringLiteral("role"), role } };
        if (!sub.isNull())
            claims.insert(QStringLiteral("sub"), sub);
        return claims;
    };
    const QString authenticated = QStringLiteral("authenticated");
    // Counted from 0: Alice, Bob, Carol, Dave, Erin, a uuid that belongs to nobody, a sub that is
    // no uuid, claims without a sub, Bob as anon, and Dave again. The flags in the cases follow
    // this order, so an entry added here needs a flag in each case and moves the positions cut out
    // further down.
    const QJsonArray claims { claimsOf(c.alice.authId, authenticated), claimsOf(c.bob.authId, authenticated),
        claimsOf(c.carol.authId, authenticated), claimsOf(dave.authId, authenticated),
        claimsOf(erin.authId, authenticated),
        claimsOf(QUuid::createUuid().toString(QUuid::WithoutBraces), authenticated),
        claimsOf(QStringLiteral("not-a-uuid"), authenticated), claimsOf(QString(), authenticated),
        claimsOf(c.bob.authId, QStringLiteral("anon")), claimsOf(dave.authId, authenticated) };
    const QString claimsJson = QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    // Deleted before any check runs, so its id names no stored row, and even Alice, who wrote it,
    // must get f.
    const QString deleted = m_fixture->insertMessage(c.channelX, c.alice, QStringLiteral("gone"));
    m_fixture->sql(QStringLiteral("delete from public.messages where id = $1::uuid"), { deleted });
    struct Case {
        const char *name;
        QString message;
        const char *readers; // one flag per entry of claims
    };
    // All members read the open channel. Only Alice and Dave, who stands in the list twice, read
    // the staff channel, and the barred one is open to the members except Erin. Carol and the
    // entries at 5 to 8 get f in each case.
    const Case cases[] = {
        { "open", m_fixture->insertMessage(c.channelX, c.alice, QStringLiteral("open")), "{t,t,f,t,t,f,f,f,f,t}" },
        { "staff", m_fixture->insertMessage(c.hidden, c.alice, QStringLiteral("staff")), "{t,f,f,t,f,f,f,f,f,t}" },
        { "barred", m_fixture->insertMessage(barred, c.alice, QStringLiteral("barred")), "{t,t,f,t,f,f,f,f,f,t}" },
        { "deleted", deleted, "{f,f,f,f,f,f,f,f,f,f}" },
    };
    for (const Case &test : cases) {
        const QStringList params { test.message, claimsJson };
        const QString together = m_fixture->sql(QStringLiteral("select realtime.visible_to('public.messages'::regclass,"
                                                               " jsonb_build_object('id', $1::text),"
                                                               " array(select jsonb_array_elements($2::jsonb)))::text"),
            params);
        // The table's own policy, run as each subscriber in turn.
        const QString oneByOne = m_fixture->sql(
            QStringLiteral("select realtime.probe_as_each('select exists (select 1 from public.messages t"
                           " where t.id = ($1 ->> ''id'')::uuid)', jsonb_build_object('id', $1::text),"
                           " array(select jsonb_array_elements($2::jsonb)))::text"),
            params);
        // The flags are written out by hand, so the test would also notice if both ways of
        // checking were wrong in the same manner.
        QCOMPARE(together, QLatin1String(test.readers));
        QCOMPARE(oneByOne, together);
        // Given by their subs, the signed-in entries (all but the one without
        // a sub and the anonymous one) are answered alike.
        const QString bySubs = m_fixture->sql(
            QStringLiteral("select realtime.channel_visible_to('public.messages'::regclass,"
                           " jsonb_build_object('id', $1::text), array[$2, $3, $4, $5, $6, $7, $8, $9])::text"),
            { test.message, c.alice.authId, c.bob.authId, c.carol.authId, dave.authId, erin.authId,
                claims.at(5).toObject().value(u"sub").toString(), QStringLiteral("not-a-uuid"), dave.authId });
        // In the text form entry n stands at position 1 + 2n, after the brace and the commas.
        // Entries 7 and 8 are thus at 15 and 17, and removing four characters from 15 takes both
        // flags with their commas: {t,t,f,t,t,f,f,f,f,t} becomes {t,t,f,t,t,f,f,t}, which has the
        // eight entries that were asked by sub.
        QString signedIn = together;
        signedIn.remove(15, 4); // the flags of the entries without a sub and of the anonymous one
        QCOMPARE(bySubs, signedIn);
        // The query below reads the row's values from the table, where this message is no longer
        // found.
        if (test.message == deleted)
            continue;
        // Deleted, the row's old values tell the same readers.
        const QString gone
            = m_fixture->sql(QStringLiteral("select realtime.was_visible_to('public.messages'::regclass,"
                                            " (select to_jsonb(m) from public.messages m where m.id = $1::uuid),"
                                            " array(select jsonb_array_elements($2::jsonb)))::text"),
                params);
        // The row is in fact still stored; its values are handed over as JSON in the way a deleted
        // row's would be, so the answers can be compared with those for the stored row.
        QCOMPARE(gone, together);
    }
}

// Only a table read under the single rule "app.channel_visible(<column>)"
// for signed-in users is checked in one join; any other rule, or a second
// policy beside it, keeps the check that runs the policies themselves.
void TestPostgresChanges::onlyTheChannelRuleItselfIsCheckedAtOnce()
{
    m_fixture->sql(QStringLiteral("create schema if not exists channel_forms"));
    // Each policy is the end of a create policy statement, from its "for", "to" or "as" onwards.
    // The loop names them p0, p1 and so on, and the later steps use those names.
    struct Form {
        const char *name;
        QStringList policies;
        const char *column; // what channel_policy_column answers, empty for none
    };
    // for_all and everyone still count as the plain rule: a policy without "for" covers select,
    // and one without "to" covers signed-in users as well. two and restricted fail because of
    // their second policy, widened because of the added condition, text_column because the
    // argument is a cast and not a column, and other_role because its policy does not apply to
    // authenticated.
    const Form forms[] = {
        { "plain", { QStringLiteral("for select to authenticated using (app.channel_visible(room))") }, "room" },
        { "for_all", { QStringLiteral("to authenticated using (app.channel_visible(room))") }, "room" },
        { "widened",
            { QStringLiteral("for select to authenticated using (app.channel_visible(room) or owner = auth.uid())") },
            "" },
        { "two",
            { QStringLiteral("for select to authenticated using (app.channel_visible(room))"),
                QStringLiteral("for select to authenticated using (owner = auth.uid())") },
            "" },
        { "restricted",
            { QStringLiteral("for select to authenticated using (app.channel_visible(room))"),
                QStringLiteral("as restrictive for select to authenticated using (owner = auth.uid())") },
            "" },
        { "everyone", { QStringLiteral("for select using (app.channel_visible(room))") }, "room" },
        { "other_role", { QStringLiteral("for select to anon using (app.channel_visible(room))") }, "" },
        { "text_column", { QStringLiteral("for select to authenticated using (app.channel_visible(label::uuid))") },
            "" },
        { "other_rule", { QStringLiteral("for select to authenticated using (app.is_member(room))") }, "" },
    };
    for (const Form &form : forms) {
        const QString table = QStringLiteral("channel_forms.") + QLatin1String(form.name);
        m_fixture->sql(
            QStringLiteral("create table %1 (id uuid primary key, room uuid, owner uuid, label text)").arg(table));
        m_fixture->sql(QStringLiteral("alter table %1 enable row level security").arg(table));
        for (qsizetype i = 0; i < form.policies.size(); ++i)
            m_fixture->sql(
                QStringLiteral("create policy p%1 on %2 %3").arg(QString::number(i), table, form.policies.at(i)));
        // Asked before the grant below, so the column found depends on the policies and not on the
        // right to select. The function answers null when the rule does not apply, which coalesce
        // turns into the empty string of the table above.
        QCOMPARE(
            m_fixture->sql(
                QStringLiteral("select coalesce(realtime.channel_policy_column($1::regclass)::text, '')"), { table }),
            QLatin1String(form.column));
        // Checked by subs alone only under that rule (and with the key
        // readable to signed-in users); otherwise the claims must decide.
        m_fixture->sql(QStringLiteral("grant select on %1 to authenticated").arg(table));
        // A null result means that the subs alone cannot decide. The random id names no row, but
        // that does not matter: where the rule applies the answer is an array and not null, so "is
        // null" gives f. *form.column is the string's first character, which is zero for an empty
        // name and then selects t.
        QCOMPARE(m_fixture->sql(QStringLiteral("select realtime.channel_visible_to($1::regclass,"
                                               " jsonb_build_object('id', gen_random_uuid()), array[$2]) is null"),
                     { table, m_community.bob.authId }),
            QLatin1String(*form.column ? "f" : "t"));
    }
    // Each change, in turn, takes effect at the next check, whether it alters
    // the table or only the roles: without row security, or owned by the
    // role, the policies do not bind it.
    m_fixture->sql(QStringLiteral("create role channel_forms_keeper"));
    // table names the one table the step is checked on, and column is what channel_policy_column
    // must answer after the change, empty for none.
    struct Step {
        const char *change;
        const char *table;
        const char *column;
    };
    // The order matters, as steps build on earlier ones. widened first gets the bare rule and then
    // has its column renamed. everyone goes to the keeper role and keeps its rule, loses it once
    // authenticated becomes a member of that role, since members count as owners, and gets it back
    // when the membership ends.
    const Step steps[] = {
        { "alter table channel_forms.plain disable row level security", "plain", "" },
        { "alter table channel_forms.for_all owner to authenticated", "for_all", "" },
        { "alter policy p0 on channel_forms.widened using (app.channel_visible(room))", "widened", "room" },
        { "alter table channel_forms.widened rename column room to place", "widened", "place" },
        { "drop policy p1 on channel_forms.two", "two", "room" },
        { "alter table channel_forms.everyone owner to channel_forms_keeper", "everyone", "room" },
        { "grant channel_forms_keeper to authenticated", "everyone", "" },
        { "revoke channel_forms_keeper from authenticated", "everyone", "room" },
        { "alter policy p0 on channel_forms.other_role to authenticated", "other_role", "room" },
        { "revoke select on channel_forms.other_role from authenticated", "other_role", "room" },
    };
    // Each change is followed at once by both questions on the same table, so an answer remembered
    // from before the change would fail here.
    for (const Step &step : steps) {
        m_fixture->sql(QLatin1String(step.change));
        const QString table = QStringLiteral("channel_forms.") + QLatin1String(step.table);
        QCOMPARE(
            m_fixture->sql(
                QStringLiteral("select coalesce(realtime.channel_policy_column($1::regclass)::text, '')"), { table }),
            QLatin1String(step.column));
        // Answered by subs only while signed-in users may also read the key.
        const bool keyReadable = m_fixture->sql(QStringLiteral("select has_column_privilege('authenticated',"
                                                               " $1::regclass, 'id', 'select')"),
                                     { table })
            == u"t";
        // The last step is the one where the two conditions part: the policy on other_role still
        // gives the column room, but select has been revoked, so the question by subs must return
        // null.
        QCOMPARE(m_fixture->sql(QStringLiteral("select realtime.channel_visible_to($1::regclass,"
                                               " jsonb_build_object('id', gen_random_uuid()), array[$2]) is null"),
                     { table, m_community.bob.authId }),
            QLatin1String(*step.column && keyReadable ? "f" : "t"));
    }
}

// PostgreSQL keeps a notification's payload under 8000 bytes by default, so this row of more than
// 100 KiB cannot travel in one. The test follows it all the way to the client and compares it
// there in full.
void TestPostgresChanges::largeRowArrivesWhole()
{
    const Community &c = m_community;
    PhoenixClient bob;
    QVERIFY(bob.open(m_fixture->url(), m_fixture->anonKey()));
    QVERIFY(subscribe(bob, QStringLiteral("x"),
        { binding(
            QStringLiteral("INSERT"), QStringLiteral("messages"), QStringLiteral("channel_id=eq.") + c.channelX) },
        m_fixture->tokenFor(c.bob)));
    // Every piece has characters of two, three and four bytes in UTF-8, so a cut made at a byte
    // count is likely to fall inside one. size() counts UTF-16 units, so the encoded text is
    // longer still than the 102400 asked for.
    QString big;
    for (int i = 0; big.size() < 100 * 1024; ++i)
        big += QStringLiteral("part %1 ä€😀 ").arg(i);
    // Most of the bulk goes into the file name of an attachment; the message's content takes only
    // the first 8000 units.
    const QJsonArray attachments { QJsonObject { { QStringLiteral("path"), QStringLiteral("a/b.txt") },
        { QStringLiteral("type"), QStringLiteral("file") }, { QStringLiteral("filename"), big } } };
    const QString id
        = m_fixture->sql(QStringLiteral("insert into public.messages (channel_id, user_id, content, attachments)"
                                        " values ($1::uuid, $2::uuid, $3, $4::jsonb) returning id::text"),
            { c.channelX, c.alice.userId, big.left(8000), QString::fromUtf8(QJsonDocument(attachments).toJson()) });
    QVERIFY(flush(bob, QStringLiteral("x")));
    const QList<QJsonObject> changes = changesOn(bob, QStringLiteral("x"));
    QCOMPARE(changes.size(), 1);
    const QJsonObject record = dataOf(changes.first()).value(u"record").toObject();
    QCOMPARE(record.value(u"id").toString(), id);
    QCOMPARE(record.value(u"content").toString(), big.left(8000));
    QCOMPARE(record.value(u"attachments").toArray(), attachments);
}

// A change small enough travels whole in its notification, so the gateway
// need not read the outbox for it; a larger one sends its id alone, and
// writing it still succeeds.
void TestPostgresChanges::notificationCarriesTheRowWhenItFits()
{
    const Community &c = m_community;
    // A second listener on the gateway's channel, with a connection of its own, lets the test read
    // the payloads themselves and not what the gateway makes of them.
    quenli::gateway::db::PgConnection listener;
    QString error;
    QVERIFY2(listener.open(sharedBackend()->dbUrl(), &error), qPrintable(error));
    QVERIFY2(listener.run("listen realtime_outbox", &error), qPrintable(error));
    // The spy is in place before the insert, so neither notification can be missed.
    QSignalSpy heard(&listener, &quenli::gateway::db::PgConnection::notification);
    // Both rows are added by one statement, and their ids come back sorted by length: index 0 is
    // the small message, index 1 the large one. Its 7990 letters alone would stay under
    // PostgreSQL's limit of 8000 bytes; with the other columns around them the row does not fit.
    const QStringList ids = m_fixture
                                ->sql(QStringLiteral("with added as (insert into public.messages (channel_id, user_id,"
                                                     " content) values ($1::uuid, $2::uuid, 'small'),"
                                                     " ($1::uuid, $2::uuid, repeat('y', 7990)) returning id, content)"
                                                     " select string_agg(id::text, ',' order by length(content))"
                                                     " from added"),
                                    { c.channelX, c.alice.userId })
                                .split(u',');
    QCOMPARE(ids.size(), 2);
    // Notifications are read while the event loop runs. This macro keeps it running until both
    // have come, where a plain comparison would look too early.
    QTRY_COMPARE(heard.size(), 2);
    const QString small = heard.at(0).at(1).toString();
    const QString large = heard.at(1).at(1).toString();

    // A payload that carries its row is the outbox id, a space and then the row as JSON. With no
    // space indexOf gives -1, and with an empty id it gives 0; both fail the check.
    const qsizetype space = small.indexOf(u' ');
    QVERIFY2(space > 0, qPrintable(small));
    const QJsonObject row = QJsonDocument::fromJson(small.sliced(space + 1).toUtf8()).object();
    QCOMPARE(row.value(u"schema").toString(), QStringLiteral("public"));
    QCOMPARE(row.value(u"table").toString(), QStringLiteral("messages"));
    QCOMPARE(row.value(u"type").toString(), QStringLiteral("INSERT"));
    QCOMPARE(row.value(u"record").toObject().value(u"id").toString(), ids.at(0));
    QCOMPARE(row.value(u"record").toObject().value(u"content").toString(), QStringLiteral("small"));
    // In the notification old_record is present and null for an insert, while the frame sent to a
    // client leaves the key out.
    QVERIFY(row.value(u"old_record").isNull());
    QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                .match(row.value(u"commit_timestamp").toString())
                .hasMatch());

    bool ok = false;
    // The payload must be the id and nothing else: toLongLong clears ok if anything but a number
    // is found. ok is read after the &&, when the conversion has already set it. The large row was
    // inserted second, so its id has to be the higher one.
    QVERIFY(large.toLongLong(&ok) > small.first(space).toLongLong() && ok);
    // The id leads to the outbox row, which still holds the whole record for the gateway to read.
    QCOMPARE(
        m_fixture->sql(QStringLiteral("select record->>'id' from realtime.outbox where id = $1::bigint"), { large }),
        ids.at(1));
}

// The channel stays joined while its token changes from Bob's to Alice's and then to Carol's. The
// filter remains the same throughout, so what comes through depends only on whose token is in use.
void TestPostgresChanges::tokenSwitchFollowsTheNewUser()
{
    const Community &c = m_community;
    PhoenixClient client;
    QVERIFY(client.open(m_fixture->url(), m_fixture->anonKey()));
    const QString name = QStringLiteral("staff");
    QVERIFY(subscribe(client, name,
        { binding(QStringLiteral("INSERT"), QStringLiteral("messages"), QStringLiteral("channel_id=eq.") + c.hidden) },
        m_fixture->tokenFor(c.bob)));
    m_fixture->insertMessage(c.hidden, c.alice, QStringLiteral("before"));
    QVERIFY(flush(client, name));
    // Bob's silence is checked before the switch, and this also shows that the queue is empty when
    // Alice's turn starts.
    QVERIFY(changesOn(client, name).isEmpty());

    // The token is sent on the channel's own topic with the reference of its join, and the channel
    // is not joined again, so the bindings stay as they were.
    client.send(QStringLiteral("realtime:") + name, QStringLiteral("access_token"),
        { { QStringLiteral("access_token"), m_fixture->tokenFor(c.alice) } }, client.joinRefOf(name));
    // Frames are handled in order: once this is answered the token is in use.
    QVERIFY(client.replyTo(client.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {})));
    const QString after = m_fixture->insertMessage(c.hidden, c.alice, QStringLiteral("after"));
    QVERIFY(flush(client, name));
    const QList<QJsonObject> changes = changesOn(client, name);
    // The message written under Bob's token is not sent later on: the new rights count for changes
    // from the switch onwards.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(dataOf(changes.first()).value(u"record").toObject().value(u"id").toString(), after);

    // And back to someone with fewer rights: Carol sees none of the server.
    client.send(QStringLiteral("realtime:") + name, QStringLiteral("access_token"),
        { { QStringLiteral("access_token"), m_fixture->tokenFor(c.carol) } }, client.joinRefOf(name));
    // Waits as before; without it the next message could still be checked under Alice's token and
    // would then be delivered.
    QVERIFY(client.replyTo(client.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {})));
    m_fixture->insertMessage(c.hidden, c.alice, QStringLiteral("later"));
    QVERIFY(flush(client, name));
    QVERIFY(changesOn(client, name).isEmpty());
}

// The join passes an empty token, so the subscriber has only the anon key the socket was opened
// with. The binding itself is accepted, and the limit shows in the frames.
void TestPostgresChanges::anonymousSubscriberGetsNoRows()
{
    const Community &c = m_community;
    PhoenixClient client;
    QVERIFY(client.open(m_fixture->url(), m_fixture->anonKey()));
    QVERIFY(subscribe(client, QStringLiteral("anon"),
        { binding(
            QStringLiteral("INSERT"), QStringLiteral("messages"), QStringLiteral("channel_id=eq.") + c.channelX) },
        {}));
    m_fixture->insertMessage(c.channelX, c.alice, QStringLiteral("secret"));
    // The anonymous role may read no column: it learns that something
    // changed and nothing of the row.
    const std::optional<Frame> frame = client.take([](const Frame &candidate) {
        // flush is no help here, because it looks for the marker's headline in a record and this
        // subscriber gets no record. The test waits for the frame itself, and comparing the table
        // keeps out changes to the marker.
        return candidate.event == u"postgres_changes"
            && dataOf(candidate.payload).value(u"table").toString() == u"messages";
    });
    QVERIFY(frame);
    const QJsonObject data = dataOf(frame->payload);
    // For a subscriber who may read the row errors is null; here it is a list with one message.
    QCOMPARE(data.value(u"errors").toArray(), QJsonArray { QStringLiteral("Error 401: Unauthorized") });
    QVERIFY(!data.contains(u"record"));
    QVERIFY(data.value(u"columns").toArray().isEmpty());
    // Searches the whole payload as text, so the content would be found under any key, not only
    // where a record is expected.
    QVERIFY(!QJsonDocument(frame->payload).toJson().contains("secret"));
}
