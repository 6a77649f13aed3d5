/*
 * Checks writes end to end: inserts, updates, deletes, upserts, function calls, row-level security
 * and refused tokens. The tests send their requests through one shared fixture and often read the
 * table again afterwards, because a status alone does not show what was stored. What one test
 * writes stays for the next: the three users of the bulk insert remain, and bob keeps the display
 * name Robert. The service key is used where the caller does not matter, and a user's token where
 * ownership or row-level security decides the result.
 */
#include "tst_rest_writes.h"

#include <QJsonArray>
#include <QTest>

using quenli::testing::eq;
using quenli::testing::q;
using quenli::testing::Query;
using quenli::testing::RestFixture;
using quenli::testing::sameJson;
using namespace quenli::testing::fixture;

namespace {

// Prefer value that asks for the written rows in the answer. Without it an insert answers 201 with
// an empty body, and an update or delete answers 204, as returnPreferences checks.
const QByteArray representation = "return=representation";

} // namespace

void TestRestWrites::initTestCase()
{
    // Nothing below checks the fixture again: when this step fails, Qt Test skips the test
    // functions.
    m_fixture = std::make_unique<RestFixture>();
    QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
}

void TestRestWrites::cleanupTestCase()
{
    // Releases the fixture, and with it the handle to everything the tests wrote through it.
    m_fixture.reset();
}

void TestRestWrites::bulkInsertKeepsOrderAndDefaults()
{
    // The rows come back in the order sent; a key left out takes its default.
    const RestFixture::Reply reply
        = m_fixture->send({ "POST", QStringLiteral("/rest/v1/users"), { q("select", "username,status") },
            R"([{"id":"00000000-0000-4000-8000-000000000010","username":"zed","status":"online"},
             {"id":"00000000-0000-4000-8000-000000000011","username":"amy"},
             {"id":"00000000-0000-4000-8000-000000000012","username":"kim","status":"dnd"}])",
            m_fixture->serviceKey(), { { "Prefer", representation } }, true });
    QCOMPARE(reply.status, 201);
    // amy has no status while her neighbours do, so one request mixes given values with defaults.
    // Her status must come back as offline; null would mean the gap had been filled instead of
    // left to the default.
    QVERIFY2(sameJson(reply.body, R"([{"username":"zed","status":"online"},{"username":"amy","status":"offline"},
                                      {"username":"kim","status":"dnd"}])"),
        reply.body.constData());

    // Arrays and JSON travel into their column types and back.
    const RestFixture::Reply note
        = m_fixture->send({ "POST", QStringLiteral("/rest/v1/notes"), { q("select", "body,tags,meta,owner") },
            R"({"body":"x","tags":["a","b,c"],"meta":{"k":[1,null]}})", m_fixture->userToken(U1),
            { { "Prefer", representation }, { "Accept", "application/vnd.pgrst.object+json" } }, true });
    QCOMPARE(note.status, 201);
    // The owner was not sent, yet it comes back as U1, the user of the token. The tag "b,c"
    // contains a comma and would turn into two tags if the array were joined without quoting.
    QVERIFY2(
        sameJson(note.body, R"({"body":"x","tags":["a","b,c"],"meta":{"k":[1,null]},"owner":")" + U1.toUtf8() + "\"}"),
        note.body.constData());
}

void TestRestWrites::returnPreferences()
{
    // An empty prefer leaves the header out altogether, so the default behaviour is what gets
    // tested.
    const auto send
        = [&](const QByteArray &method, const Query &query, const QByteArray &body, const QByteArray &prefer) {
              RestFixture::Call call { method, QStringLiteral("/rest/v1/servers"), query, body, m_fixture->serviceKey(),
                  {}, true };
              if (!prefer.isEmpty())
                  call.headers.append({ "Prefer", prefer });
              return m_fixture->send(call);
          };
    // The steps below insert, rename twice and delete this one row, so they depend on each other
    // and on their order. At the end the row is gone again.
    const QByteArray newServer
        = R"({"id":"00000000-0000-4000-8000-0000000000a9","name":"New","owner_id":")" + U1.toUtf8() + "\"}";
    RestFixture::Reply reply = send("POST", {}, newServer, {});
    QCOMPARE(reply.status, 201);
    QVERIFY(reply.body.isEmpty());

    reply = send(
        "PATCH", { q("id", eq(QStringLiteral("00000000-0000-4000-8000-0000000000a9"))) }, R"({"name":"Renamed"})", {});
    QCOMPARE(reply.status, 204);
    // Two preferences share one header, with the one that matters in second place, so the list has
    // to be split at its commas. select limits the columns that come back.
    reply = send("PATCH", { q("id", eq(QStringLiteral("00000000-0000-4000-8000-0000000000a9"))), q("select", "name") },
        R"({"name":"Again"})", "tx=commit, " + representation);
    QCOMPARE(reply.status, 200);
    QVERIFY2(sameJson(reply.body, R"([{"name":"Again"}])"), reply.body.constData());
    // Only the filtered row changed.
    reply = send("GET", { q("select", "name"), q("id", eq(S1)) }, {}, {});
    QVERIFY2(sameJson(reply.body, R"([{"name":"Lounge"}])"), reply.body.constData());

    // A delete returns the row as it was just before, so the name is Again, from the second
    // update.
    reply = send("DELETE",
        { q("id", eq(QStringLiteral("00000000-0000-4000-8000-0000000000a9"))), q("select", "id,name") }, {},
        representation);
    QCOMPARE(reply.status, 200);
    QVERIFY2(sameJson(reply.body, R"([{"id":"00000000-0000-4000-8000-0000000000a9","name":"Again"}])"),
        reply.body.constData());
    // The row is already gone; a delete that matches nothing still succeeds with 204 and is not a
    // 404.
    reply = send("DELETE", { q("id", eq(QStringLiteral("00000000-0000-4000-8000-0000000000a9"))) }, {}, {});
    QCOMPARE(reply.status, 204);
}

void TestRestWrites::mergesAndIgnoresDuplicates()
{
    const QString channel = QStringLiteral("00000000-0000-4000-8000-0000000000c1");
    // No conflict target is named, so the primary key decides what counts as a duplicate. The user
    // and channel stay the same in each call; only the time and the resolution change.
    auto upsert = [&](const char *when, const QByteArray &resolution) {
        const QByteArray body = "{\"user_id\":\"" + U1.toUtf8() + "\",\"channel_id\":\"" + channel.toUtf8()
            + "\",\"last_read_at\":\"" + when + "\"}";
        return m_fixture->send({ "POST", QStringLiteral("/rest/v1/channel_last_read"), {}, body,
            m_fixture->userToken(U1), { { "Prefer", "resolution=" + resolution } }, true });
    };
    // Reads the row back through a separate request, since the upsert does not ask for its rows
    // and its reply cannot show what was stored.
    const auto stored = [&] {
        return m_fixture->send({ "GET", QStringLiteral("/rest/v1/channel_last_read"),
            { q("select", "last_read_at"), q("user_id", eq(U1)), q("channel_id", eq(channel)) }, {},
            m_fixture->userToken(U1), {}, true });
    };
    QCOMPARE(upsert("2026-05-01T10:00:00.000001+00:00", "merge-duplicates").status, 201);
    // Meets the row of the first call and overwrites it: the stored time moves from 10:00 to
    // 11:00. The status is 201 although no row is added.
    QCOMPARE(upsert("2026-05-01T11:00:00.000002+00:00", "merge-duplicates").status, 201);
    QVERIFY2(
        sameJson(stored().body, R"([{"last_read_at":"2026-05-01T11:00:00.000002+00:00"}])"), stored().body.constData());
    // Sends a later time, 12:00, that must not be stored; the 11:00 value has to survive, down to
    // its last microsecond.
    QCOMPARE(upsert("2026-05-01T12:00:00+00:00", "ignore-duplicates").status, 201);
    QVERIFY2(
        sameJson(stored().body, R"([{"last_read_at":"2026-05-01T11:00:00.000002+00:00"}])"), stored().body.constData());

    // A conflict target other than the primary key: a unique column.
    const RestFixture::Reply renamed = m_fixture->send(
        { "POST", QStringLiteral("/rest/v1/users"), { q("on_conflict", "username"), q("select", "id,display_name") },
            R"({"username":"bob","display_name":"Robert"})", m_fixture->serviceKey(),
            { { "Prefer", "resolution=merge-duplicates, " + representation } }, true });
    QCOMPARE(renamed.status, 201);
    // The body holds no id, so the match can only come from the username. Getting U2 back proves
    // that bob's row was updated and no second one made.
    QVERIFY2(sameJson(renamed.body, "[{\"id\":\"" + U2.toUtf8() + "\",\"display_name\":\"Robert\"}]"),
        renamed.body.constData());
}

void TestRestWrites::singleObjectWriteRollsBack()
{
    // Two rows are sent while the Accept header wants a single object, so the insert itself is
    // valid and only the shape of its answer is not.
    const QByteArray body = "[{\"name\":\"One\",\"owner_id\":\"" + U1.toUtf8() + "\"},{\"name\":\"Two\",\"owner_id\":\""
        + U1.toUtf8() + "\"}]";
    const RestFixture::Reply reply
        = m_fixture->send({ "POST", QStringLiteral("/rest/v1/servers"), {}, body, m_fixture->serviceKey(),
            { { "Prefer", representation }, { "Accept", "application/vnd.pgrst.object+json" } }, true });
    QCOMPARE(reply.status, 406);
    QCOMPARE(reply.json[u"code"].toString(), QStringLiteral("PGRST116"));
    // The 406 alone does not tell whether the rows were kept. Looking for both names shows that
    // the whole insert was undone, not just the second row.
    const RestFixture::Reply after = m_fixture->send({ "GET", QStringLiteral("/rest/v1/servers"),
        { q("select", "id"), q("name", "in.(One,Two)") }, {}, m_fixture->serviceKey(), {}, true });
    QVERIFY2(sameJson(after.body, "[]"), after.body.constData());
}

void TestRestWrites::reportsConstraintErrors_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("table");
    QTest::addColumn<Query>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    // U1 is already taken. Conflicts with stored rows, in this case and the next, answer 409;
    // values that are wrong by themselves answer 400.
    QTest::newRow("duplicate key") << QByteArray("POST") << "users" << Query {}
                                   << ("{\"id\":\"" + U1.toUtf8() + "\",\"username\":\"again\"}") << 409 << "23505";
    // Well formed, but no user has this id, so the foreign key rejects it and not the uuid parser.
    QTest::newRow("missing reference") << QByteArray("POST") << "servers" << Query {}
                                       << QByteArray(
                                              R"({"name":"x","owner_id":"00000000-0000-4000-8000-00000000ffff"})")
                                       << 409 << "23503";
    // A null that is sent counts as a value: the column's default does not replace it.
    QTest::newRow("null in a not-null column")
        << QByteArray("POST") << "servers" << Query {} << ("{\"name\":null,\"owner_id\":\"" + U1.toUtf8() + "\"}")
        << 400 << "23502";
    QTest::newRow("text for a uuid") << QByteArray("POST") << "servers" << Query {}
                                     << QByteArray(R"({"name":"x","owner_id":"not-a-uuid"})") << 400 << "22P02";
    // An unknown column in a body has a code of its own, unlike an unknown column in a filter,
    // which reports 42703.
    QTest::newRow("unknown body column") << QByteArray("POST") << "servers" << Query {} << QByteArray(R"({"nope":1})")
                                         << 400 << "PGRST204";
    QTest::newRow("invalid json") << QByteArray("POST") << "servers" << Query {} << QByteArray("{\"name\":") << 400
                                  << "PGRST102";
    // An update applies one set of values to each filtered row, so an array is refused even when
    // it holds a single object.
    QTest::newRow("update takes an object") << QByteArray("PATCH") << "servers" << Query { q("id", eq(S1)) }
                                            << QByteArray(R"([{"name":"x"}])") << 400 << "PGRST102";
    // Other rows still refer to alice, so the database refuses the delete. She has to stay,
    // because later tests use her id and her token.
    QTest::newRow("delete through a missing reference")
        << QByteArray("DELETE") << "users" << Query { q("id", eq(U1)) } << QByteArray() << 409 << "23503";
    // The table exists and the body is valid JSON, so only the method can be the cause of the 405.
    QTest::newRow("unsupported method") << QByteArray("PUT") << "servers" << Query {} << QByteArray("{}") << 405
                                        << "PGRST101";
}

void TestRestWrites::reportsConstraintErrors()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, table);
    QFETCH(Query, query);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    const RestFixture::Reply reply = m_fixture->send(
        { method, QStringLiteral("/rest/v1/") + table, query, body, m_fixture->serviceKey(), {}, true });
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.json[u"code"].toString(), code);
}

void TestRestWrites::rowLevelSecurityDecides()
{
    const QByteArray alice = m_fixture->userToken(U1);
    const QByteArray bob = m_fixture->userToken(U2);
    // Each call asks for the affected rows, so a write that touches nothing is visible as an empty
    // array instead of a bare 204.
    auto notes = [&](const QByteArray &method, const QByteArray &token, const QByteArray &body,
                     const Query &query = {}) {
        return m_fixture->send(
            { method, QStringLiteral("/rest/v1/notes"), query, body, token, { { "Prefer", representation } }, true });
    };

    // The empty token still goes out with the API key, so the caller counts as anonymous. The same
    // database code gives 401 here and 403 below, where the caller is known but not allowed.
    RestFixture::Reply reply = notes("POST", {}, R"({"body":"anonymous"})");
    QCOMPARE(reply.status, 401); // the anonymous role
    QCOMPARE(reply.json[u"code"].toString(), QStringLiteral("42501"));
    reply = notes("POST", alice, "{\"body\":\"forged\",\"owner\":\"" + U2.toUtf8() + "\"}");
    QCOMPARE(reply.status, 403);
    QCOMPARE(reply.json[u"code"].toString(), QStringLiteral("42501"));
    // 42501 also covers a missing table privilege, so the message is checked to show that a row
    // policy refused the insert.
    QVERIFY(reply.json[u"message"].toString().contains(u"row-level security"));

    reply = notes("POST", alice, R"({"body":"mine"})", { q("select", "id") });
    QCOMPARE(reply.status, 201);
    // The id is generated by the database and arrives as a JSON number, while filters are text,
    // hence the conversion.
    const QString id = QString::number(reply.json.array().first()[u"id"].toInteger());

    // Bob neither sees nor changes Alice's note; a hidden row is simply not touched.
    QVERIFY(sameJson(notes("GET", bob, {}, { q("select", "body"), q("id", eq(id)) }).body, "[]"));
    // The answer is 200 with no rows and not an error, so Bob cannot learn from it that the note
    // exists.
    reply = notes("PATCH", bob, R"({"body":"defaced"})", { q("id", eq(id)) });
    QCOMPARE(reply.status, 200);
    QVERIFY(sameJson(reply.body, "[]"));
    // Alice can see the note, so only her read proves that the text is unchanged.
    reply = notes("GET", alice, {}, { q("select", "body"), q("id", eq(id)) });
    QVERIFY2(sameJson(reply.body, R"([{"body":"mine"}])"), reply.body.constData());
}

void TestRestWrites::callsFunctions_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("function");
    QTest::addColumn<Query>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("expected");

    // A function that returns a scalar answers with the bare JSON value: 2 for the members of
    // Lounge, with no array or object around it.
    QTest::newRow("scalar") << QByteArray("POST") << "member_count" << Query {}
                            << ("{\"p_server_id\":\"" + S1.toUtf8() + "\"}") << QByteArray("service") << 200
                            << QByteArray("2");
    // With GET the arguments come from the query as plain values, without an operator such as eq.
    // in front.
    QTest::newRow("scalar by GET") << QByteArray("GET") << "member_count" << Query { q("p_server_id", S2) }
                                   << QByteArray() << QByteArray("service") << 200 << QByteArray("1");
    // U2 belongs to both servers. The argument travels in the body, so the query is free to select
    // and order the returned rows like those of a table.
    QTest::newRow("rows with filters and order")
        << QByteArray("POST") << "servers_of" << Query { q("select", "server_name"), q("order", "server_name.desc") }
        << ("{\"p_user_id\":\"" + U2.toUtf8() + "\"}") << QByteArray("service") << 200
        << QByteArray(R"([{"server_name":"Quiet"},{"server_name":"Lounge"}])");
    // server_name is a column of the result and not an argument, so it filters the rows after the
    // call: two become one.
    QTest::newRow("rows filtered") << QByteArray("POST") << "servers_of" << Query { q("server_name", "eq.Quiet") }
                                   << ("{\"p_user_id\":\"" + U2.toUtf8() + "\"}") << QByteArray("service") << 200
                                   << ("[{\"server_id\":\"" + S2.toUtf8() + "\",\"server_name\":\"Quiet\"}]");
    // whoami gets no argument, so the id it returns can only come from the token.
    QTest::newRow("claims reach the function") << QByteArray("POST") << "whoami" << Query {} << QByteArray("{}")
                                               << QByteArray("alice") << 200 << ("\"" + U1.toUtf8() + "\"");
    // Also shows that a function without required arguments accepts an empty body.
    QTest::newRow("anonymous caller") << QByteArray("POST") << "whoami" << Query {} << QByteArray() << QByteArray()
                                      << 200 << QByteArray("\"anon\"");
    QTest::newRow("void with a default argument") << QByteArray("POST") << "touch_canary" << Query {}
                                                  << QByteArray("{}") << QByteArray("service") << 204 << QByteArray();
    QTest::newRow("unknown function") << QByteArray("POST") << "nope" << Query {} << QByteArray("{}")
                                      << QByteArray("service") << 404 << QByteArray("PGRST202");
    // Functions are looked up by name together with their argument names, so a wrong argument
    // gives the same code as a function that does not exist.
    QTest::newRow("unknown argument") << QByteArray("POST") << "member_count" << Query {}
                                      << QByteArray(R"({"p_nope":1})") << QByteArray("service") << 404
                                      << QByteArray("PGRST202");
    // In a raised code that begins with PT, the last three digits become the HTTP status: PT402
    // gives 402. The next row raises an ordinary code and gets 400.
    QTest::newRow("raised status") << QByteArray("POST") << "fail_with" << Query {}
                                   << QByteArray(R"({"p_code":"PT402"})") << QByteArray("service") << 402
                                   << QByteArray("PT402");
    QTest::newRow("raised exception") << QByteArray("POST") << "fail_with" << Query {}
                                      << QByteArray(R"({"p_code":"P0001"})") << QByteArray("service") << 400
                                      << QByteArray("P0001");
}

void TestRestWrites::callsFunctions()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, function);
    QFETCH(Query, query);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, token);
    QFETCH(int, status);
    QFETCH(QByteArray, expected);
    // The rows name their caller by a word, which is turned into a real token here. Any other
    // word, and the empty one, sends no token.
    const QByteArray bearer = token == "service" ? m_fixture->serviceKey()
        : token == "alice"                       ? m_fixture->userToken(U1)
                                                 : QByteArray();
    const RestFixture::Reply reply
        = m_fixture->send({ method, QStringLiteral("/rest/v1/rpc/") + function, query, body, bearer, {}, true });
    QCOMPARE(reply.status, status);
    // The meaning of expected depends on the status: an error code from 400 upwards, nothing for
    // 204, and otherwise the JSON body.
    if (status >= 400)
        QCOMPARE(reply.json[u"code"].toString(), QString::fromLatin1(expected));
    else if (status == 204)
        QVERIFY(reply.body.isEmpty());
    else
        QVERIFY2(sameJson(reply.body, expected), reply.body.constData());
}

void TestRestWrites::refusesBadTokens_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<bool>("withApiKey");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("expired") << QByteArray("expired") << true << "PGRST303"
                             << "JWT expired";
    QTest::newRow("tampered") << QByteArray("tampered") << true << "PGRST301"
                              << "JWT cryptographic operation failed";
    // A JWT has three parts joined by dots; abc has no dot and so counts as one part.
    QTest::newRow("not a token") << QByteArray("abc") << true << "PGRST301"
                                 << "Expected 3 parts in JWT; got 1";
    // The null code stands for an answer without a code key: reading a missing key gives an empty
    // string, which compares equal.
    QTest::newRow("no api key") << QByteArray() << false << QString() << "No API key found in request";
}

void TestRestWrites::refusesBadTokens()
{
    QFETCH(QByteArray, token);
    QFETCH(bool, withApiKey);
    QFETCH(QString, code);
    QFETCH(QString, message);
    // The words expired and tampered are replaced by real tokens below; any other value, such as
    // abc, is sent as it stands.
    QByteArray bearer = token;
    if (token == "expired")
        bearer = m_fixture->userToken(U1, -10);
    else if (token == "tampered")
        bearer = m_fixture->userToken(U1).chopped(3) + "AAA";
    const RestFixture::Reply reply
        = m_fixture->send({ "GET", QStringLiteral("/rest/v1/users"), {}, {}, bearer, {}, withApiKey });
    QCOMPARE(reply.status, 401);
    QCOMPARE(reply.json[u"code"].toString(), code);
    QCOMPARE(reply.json[u"message"].toString(), message);
    // The challenge header is checked only where a token was at fault; the row without an API key
    // has no code and skips it.
    if (!code.isEmpty())
        QVERIFY(reply.header("WWW-Authenticate").startsWith("Bearer error=\"invalid_token\""));
}
