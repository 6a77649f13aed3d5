/*
 * Runs the real-time client against a local backend and checks what its channels hear. Ann's
 * client is shared by the tests, while a second client with the service key writes the rows.
 * initTestCase creates the user, server, membership and two channels that the later tests depend
 * on. The tests wait for their joins before causing a change, and take their channels off Ann's
 * client at the end because it outlives them. Where something must not arrive, another event that
 * does arrive marks the moment at which its absence can be checked.
 */
#include "tst_realtime_backend.h"
#include "support/backend_main.h"

#include "core/errors.h"
#include "supabase/auth_client.h"
#include "supabase/realtime_client.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "supabase/transport.h"
#include "support/coro_test.h"
#include "support/local_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

using namespace quenli;
using namespace quenli::supabase;
using namespace std::chrono_literals;
using quenli::testing::runTask;
using quenli::testing::waitUntil;
using quenli::testing::waitUntilQuiet;

namespace {

constexpr int kWait = 20000;

// Keeps names apart between runs on the same database. Id128 gives 32 hex digits without braces or
// dashes and ten are kept, so "rt" becomes something like "rt_3f2a9c01de".
QString unique(const QString &stem)
{
    return stem + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(10);
}

// The rejoin after a gateway restart has to happen within kWait, which a backoff unit of 50 ms
// leaves room for. Fields not set here keep their defaults.
core::Timings realtimeTimings()
{
    core::Timings timings;
    timings.realtimeHeartbeat = 2s;
    timings.realtimePushTimeout = 5s;
    timings.realtimeBackoffUnit = 50ms;
    return timings;
}

/// A client of the local backend over the real network stack, signed in as
/// a new user or, privileged, with the service key in place of the anonymous key.
struct Person {
    explicit Person(bool privileged = false)
        : client(ClientOptions { testing::backend().url(),
                     privileged ? testing::backend().serviceKey() : testing::backend().anonKey() },
            transport, store, clock, realtimeTimings())
    {
    }

    /// Signs up; the profile row's id.
    QString signUp()
    {
        username = unique(QStringLiteral("rt"));
        email = username.toLower() + QStringLiteral("@example.com");
        runTask(client.initialize());
        const SignUpResult result
            = runTask(client.auth().signUp(email, password, QJsonObject { { QStringLiteral("username"), username } }));
        // Throwing works where QFAIL would not, as this function returns a value. The callers'
        // GUARDED turns the exception into a test failure.
        if (!result.session)
            throw std::runtime_error("the local backend confirms sign-ups at once");
        // The profile row has an id of its own and points to the auth user through auth_id.
        // Memberships, servers and messages are written with the profile's id, so that is the one
        // returned.
        return runTask(client.from(QStringLiteral("users"))
                           .select(QStringLiteral("id"))
                           .eq(QStringLiteral("auth_id"), result.session->user.id())
                           .single())
            .value(QLatin1String("id"))
            .toString();
    }

    // Declared ahead of `client`, which is constructed with them: members are built in this order
    // and destroyed in reverse, so the client goes first.
    NetworkTransport transport;
    InMemorySecretStore store;
    core::SystemClock clock;
    SupabaseClient client;
    QString username;
    QString email;
    QString password = QStringLiteral("correct horse 1");
};

// Built on first use and kept until the process ends. It is not signed up, so it works with the
// service key alone.
Person &service()
{
    static Person person(true);
    return person;
}

// One client for all tests, so a channel left on it would carry over into the next test.
// initTestCase signs her up, and the tests rely on that.
Person &ann()
{
    static Person person;
    return person;
}

// Asks for the stored row back, so that callers can read the id the database filled in. Calls
// belong inside GUARDED, which turns an exception into a test failure.
QJsonObject insert(const QString &table, const QJsonObject &row)
{
    return runTask(service().client.from(table).insert(row).select().single());
}

// Returns the new message's id, by which a test matches an event to the very insert that caused
// it.
QString postMessage(const QString &channel, const QString &author, const QString &content)
{
    return insert(QStringLiteral("messages"),
        QJsonObject { { QStringLiteral("channel_id"), channel }, { QStringLiteral("user_id"), author },
            { QStringLiteral("content"), content } })
        .value(QLatin1String("id"))
        .toString();
}

ChangeFilter inChannel(const QString &channel)
{
    return ChangeFilter { QStringLiteral("channel_id"), FilterOp::Eq, channel };
}

struct StatusLog {
    QList<ChannelStatusEvent> events;
    // The callback points at this log, which has to stay in place while the channel can still call
    // it.
    RealtimeChannel::StatusCallback recorder()
    {
        return [this](const ChannelStatusEvent &event) { events.append(event); };
    }
    // The flag must match exactly: a first join does not satisfy subscribed(true), nor a rejoin
    // subscribed(). Events pile up, so a status seen earlier still counts after later ones.
    bool subscribed(bool rejoined = false) const
    {
        return std::any_of(events.cbegin(), events.cend(),
            [&](const auto &e) { return e.status == ChannelStatus::Subscribed && e.rejoined == rejoined; });
    }
    bool failed() const
    {
        return std::any_of(
            events.cbegin(), events.cend(), [](const auto &e) { return e.status == ChannelStatus::ChannelError; });
    }
};

/// Collects the records of the changes a channel hears.
struct Heard {
    QList<ChangePayload> changes;
    RealtimeChannel::ChangeCallback recorder()
    {
        return [this](const ChangePayload &change) { changes.append(change); };
    }
    // `old` picks the record from before the change, which is where a delete carries its id. The
    // index must be in range, so wait for the change first.
    QString idAt(qsizetype i, bool old = false) const
    {
        const ChangePayload &change = changes.at(i);
        return (old ? change.oldRecord : change.record).value(QLatin1String("id")).toString();
    }
};

} // namespace

// QFAIL, like a failed QVERIFY in the body, returns from the enclosing function, so use this
// directly in a test slot. The macro takes one argument and braces do not shield commas from the
// preprocessor: a comma in the body has to sit inside parentheses. Names declared in a braced body
// end with it.
#define GUARDED(body)                                                                                                  \
    try {                                                                                                              \
        body                                                                                                           \
    } catch (...) {                                                                                                    \
        QFAIL(qPrintable(core::describeException(std::current_exception())));                                          \
    }

// Qt Test calls this before the test functions and skips them if it fails. Rows go in by
// dependency: the user, the server she owns, her membership, then the channels.
void TestRealtimeBackend::initTestCase()
{
    GUARDED({
        m_annId = ann().signUp();
        m_server = insert(QStringLiteral("servers"),
            QJsonObject { { QStringLiteral("name"), QStringLiteral("Live") }, { QStringLiteral("owner_id"), m_annId } })
                       .value(QLatin1String("id"))
                       .toString();
        insert(QStringLiteral("server_members"),
            QJsonObject { { QStringLiteral("server_id"), m_server }, { QStringLiteral("user_id"), m_annId } });
        const auto newChannel = [&](const QString &name) {
            return insert(QStringLiteral("channels"),
                QJsonObject { { QStringLiteral("server_id"), m_server }, { QStringLiteral("name"), name },
                    { QStringLiteral("type"), QStringLiteral("text") } })
                .value(QLatin1String("id"))
                .toString();
        };
        m_c1 = newChannel(QStringLiteral("one"));
        m_c2 = newChannel(QStringLiteral("two"));
    })
}

// Takes one message through insert, update and delete under the first filter, while the second
// channel watches another chat channel. An insert over there ends the test and must leave the
// first list as it was.
void TestRealtimeBackend::changesFollowTheirFilters()
{
    RealtimeClient &realtime = ann().client.realtime();
    Heard one, two;
    StatusLog oneLog, twoLog;
    RealtimeChannel *first = realtime.channel(QStringLiteral("messages-") + m_c1);
    // Three bindings share one recorder, so `one.changes` keeps arrival order: index 0 is the
    // insert, 1 the update and 2 the delete.
    for (const ChangeEvent event : { ChangeEvent::Insert, ChangeEvent::Update, ChangeEvent::Delete })
        first->onPostgresChanges(event, QStringLiteral("messages"), inChannel(m_c1), one.recorder());
    RealtimeChannel *second = realtime.channel(QStringLiteral("messages-") + m_c2);
    second->onPostgresChanges(ChangeEvent::Insert, QStringLiteral("messages"), inChannel(m_c2), two.recorder());
    first->subscribe(oneLog.recorder());
    second->subscribe(twoLog.recorder());
    // A change made before a join is answered might not be delivered, so both have to be in place
    // first.
    QVERIFY(waitUntil([&] { return oneLog.subscribed() && twoLog.subscribed(); }, kWait));

    // The counts waited for are exact, so a change delivered twice would fail: 1 after the insert,
    // 2 after the update, 3 after the delete, and still 3 once the sockets are quiet.
    GUARDED({
        const QString id = postMessage(m_c1, m_annId, QStringLiteral("hello"));
        QVERIFY(waitUntil([&] { return one.changes.size() == 1; }, kWait));
        QCOMPARE(one.changes.at(0).type, ChangeEvent::Insert);
        QCOMPARE(one.idAt(0), id);
        QCOMPARE(one.changes.at(0).record.value(QLatin1String("content")).toString(), QStringLiteral("hello"));

        runTask(service()
                    .client.from(QStringLiteral("messages"))
                    .update(QJsonObject { { QStringLiteral("content"), QStringLiteral("edited") } })
                    .eq(QStringLiteral("id"), id)
                    .execute());
        QVERIFY(waitUntil([&] { return one.changes.size() == 2; }, kWait));
        QCOMPARE(one.changes.at(1).type, ChangeEvent::Update);
        QCOMPARE(one.changes.at(1).record.value(QLatin1String("content")).toString(), QStringLiteral("edited"));
        QCOMPARE(one.idAt(1, true), id);

        runTask(service().client.from(QStringLiteral("messages")).remove().eq(QStringLiteral("id"), id).execute());
        QVERIFY(waitUntil([&] { return one.changes.size() == 3; }, kWait));
        QCOMPARE(one.changes.at(2).type, ChangeEvent::Delete);
        QCOMPARE(one.idAt(2, true), id);
        QVERIFY(one.changes.at(2).record.isEmpty());

        // Changes arrive in order on the one socket: had the first insert
        // reached the other channel, it would have come before this one.
        const QString other = postMessage(m_c2, m_annId, QStringLiteral("elsewhere"));
        QVERIFY(waitUntil([&] { return !two.changes.isEmpty(); }, kWait));
        QCOMPARE(two.changes.size(), 1);
        QCOMPARE(two.idAt(0), other);
        QVERIFY(waitUntilQuiet());
        QCOMPARE(one.changes.size(), 3);
    })
    realtime.removeAllChannels();
}

// Ann belongs to the server named in the topic and hears the broadcast; a user without a
// membership is refused when joining the same topic.
void TestRealtimeBackend::panelBroadcastReachesMembersOnly()
{
    // The topic is the word panel, the server's id and a fresh UUID, joined by colons, so no
    // earlier run shares it.
    const QString name
        = QStringLiteral("panel:") + m_server + QLatin1Char(':') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QList<QJsonObject> heard;
    StatusLog annLog, outsiderLog;
    RealtimeChannel *channel = ann().client.realtime().channel(name, ChannelOptions { true, false, false });
    channel->onBroadcast(QStringLiteral("panel_update"), [&](const QJsonObject &payload) { heard.append(payload); });
    channel->subscribe(annLog.recorder());

    // Signed up like Ann but given no server_members row, so the join has to be refused.
    Person outsider;
    GUARDED({ outsider.signUp(); })
    RealtimeChannel *denied = outsider.client.realtime().channel(name, ChannelOptions { true, false, false });
    denied->subscribe(outsiderLog.recorder());
    // Ann must be in before the broadcast goes out, or she could miss it; the refusal is awaited
    // as a result of its own.
    QVERIFY(waitUntil([&] { return annLog.subscribed() && outsiderLog.failed(); }, kWait));
    QVERIFY(outsiderLog.events.first().error.contains(QLatin1String("Unauthorized")));
    outsider.client.realtime().removeChannel(denied);

    const QJsonObject state { { QStringLiteral("state"), QJsonObject { { QStringLiteral("votes"), 3 } } } };
    // The broadcast is posted over HTTP and not sent through a channel, so Ann's client hears
    // something that no socket client sent.
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(testing::backend().url().toString() + QStringLiteral("/realtime/v1/api/broadcast"));
    request.headers.set("Content-Type", "application/json");
    request.body
        = QJsonDocument(QJsonObject { { QStringLiteral("messages"),
                            QJsonArray { QJsonObject { { QStringLiteral("topic"), name },
                                { QStringLiteral("event"), QStringLiteral("panel_update") },
                                { QStringLiteral("payload"), state }, { QStringLiteral("private"), true } } } } })
              .toJson(QJsonDocument::Compact);
    // Status 202 means accepted and not delivered, which is why the test goes on to wait for the
    // event itself.
    GUARDED({
        const HttpResponse response = runTask(service().client.sendAuthorized(request));
        QCOMPARE(response.status, 202);
    })
    QVERIFY(waitUntil([&] { return !heard.isEmpty(); }, kWait));
    // The callback gets the inner payload object, without the topic and event name that surrounded
    // it in the request.
    QCOMPARE(heard.first(), state);
    ann().client.realtime().removeChannel(channel);
}

// Follows one joined channel through sign-out and sign-in. A message posted while Carl is signed
// out must not reach him, one posted after his return must, and the test does not subscribe his
// channel again in between.
void TestRealtimeBackend::tokenFollowsSignOutAndSignIn()
{
    // A user of his own, since signing Ann out would disturb the client that the other tests
    // share.
    Person carl;
    QString carlId;
    GUARDED({
        carlId = carl.signUp();
        insert(QStringLiteral("server_members"),
            QJsonObject { { QStringLiteral("server_id"), m_server }, { QStringLiteral("user_id"), carlId } });
    })
    RealtimeClient &realtime = carl.client.realtime();
    QCOMPARE(realtime.accessToken(), carl.client.auth().session()->accessToken);
    Heard heard;
    StatusLog log;
    RealtimeChannel *channel = realtime.channel(QStringLiteral("messages-") + m_c1);
    channel->onPostgresChanges(ChangeEvent::Insert, QStringLiteral("messages"), inChannel(m_c1), heard.recorder());
    channel->subscribe(log.recorder());
    // Ann watches too: a change is checked for all its subscribers at once,
    // so once she has one, Carl's answer for it was given.
    Heard annHeard;
    StatusLog annLog;
    RealtimeChannel *annChannel = ann().client.realtime().channel(QStringLiteral("messages-watch-") + m_c1);
    annChannel->onPostgresChanges(
        ChangeEvent::Insert, QStringLiteral("messages"), inChannel(m_c1), annHeard.recorder());
    annChannel->subscribe(annLog.recorder());
    QVERIFY(waitUntil([&] { return log.subscribed() && annLog.subscribed(); }, kWait));

    // The order in this block matters: sign out, have the probe's join answered, post the hidden
    // message, see it reach Ann, then sign in. Posting or signing in any sooner would leave open
    // which token the hidden message was checked under.
    GUARDED({
        runTask(carl.client.auth().signOut());
        QCOMPARE(realtime.accessToken(), testing::backend().anonKey());
        // The server handles a socket's messages in order: once a join sent
        // after the new token is answered, the token is in force.
        StatusLog probeLog;
        realtime.channel(QStringLiteral("probe-signed-out"))->subscribe(probeLog.recorder());
        QVERIFY(waitUntil([&] { return probeLog.subscribed(); }, kWait));
        // Signed out, the row rules hide the channel's messages...
        const QString hidden = postMessage(m_c1, m_annId, QStringLiteral("while signed out"));
        // Checked under the signed-out token before Carl signs in again.
        QVERIFY(waitUntil(
            [&] { return !annHeard.changes.isEmpty() && annHeard.idAt(annHeard.changes.size() - 1) == hidden; },
            kWait));
        runTask(carl.client.auth().signInWithPassword(carl.email, carl.password));
        QCOMPARE(realtime.accessToken(), carl.client.auth().session()->accessToken);
        // ...and signed in again, the user's events follow (the token went out
        // on the socket before the insert was sent).
        const QString seen = postMessage(m_c1, m_annId, QStringLiteral("signed in"));
        QVERIFY(waitUntil(
            [&] { return heard.changes.size() >= 1 && heard.idAt(heard.changes.size() - 1) == seen; }, kWait));
        QVERIFY(std::none_of(heard.changes.cbegin(), heard.changes.cend(), [&](const ChangePayload &change) {
            // Searches the whole list, because the wait above looked at the last change and a
            // leaked message would stand before it.
            return change.record.value(QLatin1String("id")).toString() == hidden;
        }));
    })
    realtime.removeAllChannels();
    // Carl's client ends with this function but Ann's lives on, so her watching channel has to be
    // taken off.
    ann().client.realtime().removeChannel(annChannel);
}

// Cuts the connection from the server's side and expects the client to rejoin without a second
// subscribe call, then to hear changes again.
void TestRealtimeBackend::restartedGatewayRejoins()
{
    RealtimeClient &realtime = ann().client.realtime();
    Heard heard;
    StatusLog log;
    RealtimeChannel *channel = realtime.channel(QStringLiteral("messages-") + m_c1);
    channel->onPostgresChanges(ChangeEvent::Insert, QStringLiteral("messages"), inChannel(m_c1), heard.recorder());
    channel->subscribe(log.recorder());
    QVERIFY(waitUntil([&] { return log.subscribed(); }, kWait));

    QVERIFY(testing::backend().restartGateway());
    // Asks for a rejoin: the first join is still in the log and would satisfy subscribed() at
    // once.
    QVERIFY(waitUntil([&] { return log.subscribed(true); }, kWait));
    QVERIFY(log.failed()); // the loss was reported before the rejoin
    GUARDED({
        const QString id = postMessage(m_c1, m_annId, QStringLiteral("after the restart"));
        QVERIFY(waitUntil([&] { return !heard.changes.isEmpty(); }, kWait));
        QCOMPARE(heard.idAt(0), id);
    })
    realtime.removeAllChannels();
}

// Three channels watch the same inserts: one removed beforehand, one that removes itself in its
// own callback, and a sentinel that stays. Two inserts are needed, the first to set off the
// self-removal and the second to show that nothing follows it.
void TestRealtimeBackend::removedChannelHearsNothing()
{
    RealtimeClient &realtime = ann().client.realtime();
    Heard removed, sentinel;
    int selfRemoving = 0;
    StatusLog removedLog, selfLog, sentinelLog;
    // QPointer becomes null if the channel object is destroyed, where a raw pointer would be left
    // dangling.
    QPointer<RealtimeChannel> gone = realtime.channel(QStringLiteral("gone-") + m_c1);
    gone->onPostgresChanges(ChangeEvent::Insert, QStringLiteral("messages"), inChannel(m_c1), removed.recorder());
    RealtimeChannel *self = realtime.channel(QStringLiteral("self-") + m_c1);
    self->onPostgresChanges(
        ChangeEvent::Insert, QStringLiteral("messages"), inChannel(m_c1), [&](const ChangePayload &) {
            // Counted first, as the removal then takes place while this callback is still running.
            ++selfRemoving;
            realtime.removeChannel(self);
        });
    RealtimeChannel *watch = realtime.channel(QStringLiteral("sentinel-") + m_c1);
    watch->onPostgresChanges(ChangeEvent::Insert, QStringLiteral("messages"), inChannel(m_c1), sentinel.recorder());
    gone->subscribe(removedLog.recorder());
    self->subscribe(selfLog.recorder());
    watch->subscribe(sentinelLog.recorder());
    QVERIFY(
        waitUntil([&] { return removedLog.subscribed() && selfLog.subscribed() && sentinelLog.subscribed(); }, kWait));

    realtime.removeChannel(gone);
    GUARDED({
        postMessage(m_c1, m_annId, QStringLiteral("first"));
        postMessage(m_c1, m_annId, QStringLiteral("second"));
        QVERIFY(waitUntil([&] { return sentinel.changes.size() == 2; }, kWait));
    })
    QVERIFY(waitUntilQuiet());
    // The sentinel has both inserts and the sockets are quiet, so an empty list is a result and
    // not a matter of timing.
    QVERIFY(removed.changes.isEmpty());
    // This would be 2 had the second insert still reached the channel.
    QCOMPARE(selfRemoving, 1);
    realtime.removeAllChannels();
}
