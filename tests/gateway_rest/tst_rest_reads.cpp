/*
 * Checks GET requests end to end: column lists, embeds, filters, ordering, single-object answers
 * and error codes. Each test method takes its rows from the matching _data method, sends them with
 * the service key through one shared fixture, and compares the status with the JSON body or the
 * error code. Because these tests only read, rows do not depend on each other and the expected
 * JSON can be written out from the fixture's data. A change to that data can break several
 * expectations at once, for example those that rely on there being three users.
 */
#include "tst_rest_reads.h"

#include <QTest>

using quenli::testing::objectAccept;
using quenli::testing::q;
using quenli::testing::Query;
using quenli::testing::RestFixture;
using quenli::testing::sameJson;
using namespace quenli::testing::fixture;

void TestRestReads::initTestCase()
{
    // A failure here keeps Qt Test from running the test functions, so they can rely on a ready
    // fixture.
    m_fixture = std::make_unique<RestFixture>();
    QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
}

void TestRestReads::cleanupTestCase()
{
    // Frees the fixture after the last test function rather than when the test object is
    // destroyed.
    m_fixture.reset();
}

void TestRestReads::answersLikePostgrest_data()
{
    // The expected column holds the JSON body of a 200 answer, or the bare word error for a
    // request the database rejects.
    QTest::addColumn<QString>("table");
    QTest::addColumn<Query>("query");
    QTest::addColumn<QByteArray>("expected");

    // score is a number, so the cast shows in the answer: "10" in quotes instead of 10. The alias
    // replaces username as the key.
    QTest::newRow("column list, alias and cast")
        << "users" << Query { q("select", "name:username,score::text"), q("id", QStringLiteral("eq.") + U1) }
        << QByteArray(R"([{"name":"alice","score":"10"}])");
    // user_id points at one user, so the embed is an object and not an array. Without an order the
    // database could return the two members either way round.
    QTest::newRow("to-one embed") << "server_members"
                                  << Query { q("select", "user_id,users(username)"),
                                         q("server_id", QStringLiteral("eq.") + S1), q("order", "user_id.desc") }
                                  << ("[{\"user_id\":\"" + U2.toUtf8()
                                         + "\",\"users\":{\"username\":\"bob\"}},{\"user_id\":\"" + U1.toUtf8()
                                         + "\",\"users\":{\"username\":\"alice\"}}]");
    // The prefix applies order and limit to the embedded rows, not to the servers. Lounge has the
    // members U1 and U2; descending order and a limit of 1 leave U2.
    QTest::newRow("to-many embed ordered and limited")
        << "servers"
        << Query { q("select", "name,server_members(user_id)"), q("id", QStringLiteral("eq.") + S1),
               q("server_members.order", "user_id.desc"), q("server_members.limit", "1") }
        << ("[{\"name\":\"Lounge\",\"server_members\":[{\"user_id\":\"" + U2.toUtf8() + "\"}]}]");
    // A to-many embed without rows gives [], whereas a to-one embed without a row gives null, as
    // the Polls extension shows further down.
    QTest::newRow("empty to-many is an empty array")
        << "servers" << Query { q("select", "name,server_bans(reason)"), q("id", QStringLiteral("eq.") + S2) }
        << QByteArray(R"([{"name":"Quiet","server_bans":[]}])");
    // server_bans refers to users twice, through user_id and banned_by, so each embed has to name
    // its key; reportsErrors covers the same embed without a hint. The alias banner keeps the two
    // results under separate keys.
    QTest::newRow("two keys to one table, told apart by hints")
        << "server_bans"
        << Query { q("select",
               "reason,users!server_bans_user_id_fkey(username),banner:users!server_bans_banned_by_fkey(username)") }
        << QByteArray(R"([{"reason":"spam","users":{"username":"we,ird (name)\":x"},"banner":{"username":"alice"}}])");
    // submitted_by is a column and not a table: the embed follows its foreign key, and users is
    // merely the name given to the result. Polls has no submitter but still appears, with null.
    QTest::newRow("embed through a key column, aliased")
        << "extensions" << Query { q("select", "name,users:submitted_by(username)"), q("order", "name.asc") }
        << QByteArray(R"([{"name":"Dice","users":{"username":"alice"}},{"name":"Polls","users":null}])");
    // With !inner a parent whose embed is filtered away disappears, so the mod role is missing
    // here. The next row sends the same filter without !inner and keeps it.
    QTest::newRow("inner embed with an embedded filter")
        << "member_roles"
        << Query { q("select", "role,server_members!inner(server_id)"),
               q("server_members.server_id", QStringLiteral("eq.") + S1) }
        << ("[{\"role\":\"admin\",\"server_members\":{\"server_id\":\"" + S1.toUtf8() + "\"}}]");
    // The filter narrows the embedded row only; mod belongs to a member of another server, so it
    // stays with null in place of the embed.
    QTest::newRow("left embed with a filter keeps its parents")
        << "member_roles"
        << Query { q("select", "role,server_members(server_id)"),
               q("server_members.server_id", QStringLiteral("eq.") + S1), q("order", "role.asc") }
        << ("[{\"role\":\"admin\",\"server_members\":{\"server_id\":\"" + S1.toUtf8()
               + "\"}},{\"role\":\"mod\",\"server_members\":null}]");
    // Each level keeps its own shape: an array for the members, an object for the user inside each
    // member.
    QTest::newRow("nested embeds") << "servers"
                                   << Query { q("select", "name,server_members(users(username))"),
                                          q("id", QStringLiteral("eq.") + S2) }
                                   << QByteArray(
                                          R"([{"name":"Quiet","server_members":[{"users":{"username":"bob"}}]}])");
    // Inside double quotes the comma, parentheses, dot and colon lose their meaning in the filter
    // syntax, and \" stands for one double quote. The name compared is we,ird (name)":x.
    QTest::newRow("or with quoted ,().\": in a value")
        << "users"
        << Query { q("select", "username"), q("or", R"((username.eq."we,ird (name)\":x",display_name.eq.Bob))"),
               q("order", "username.asc") }
        << QByteArray(R"([{"username":"bob"},{"username":"we,ird (name)\":x"}])");
    // The uuid condition fails on purpose, and only in the database. Its error shows that the
    // quoted value before it, with an escaped quote and an escaped backslash, was parsed to the
    // end; a parser that lost its place would report PGRST100.
    QTest::newRow("backslash escapes in a quoted value")
        << "users"
        << Query { q("select", "username"),
               q("or", R"((display_name.eq."a,b (c) \"d\": e\\f",id.eq.nothing-like-uuid))") }
        << QByteArray("error");
    // No user is called nobody, so the row found comes from the pattern alone. The asterisks act
    // as wildcards even inside the quotes.
    QTest::newRow("ilike pattern in or") << "users"
                                         << Query { q("select", "username"),
                                                q("or", R"((display_name.ilike."*(C) \"D\"*",username.eq.nobody))") }
                                         << QByteArray(R"([{"username":"we,ird (name)\":x"}])");
    // The four-argument form of arg fills all placeholders in one pass. Only the first pair
    // exists, U2 in S1; S2 has bob as its one member, so the pair with U1 matches nothing.
    QTest::newRow("and inside or")
        << "server_members"
        << Query { q("select", "user_id"),
               q("or",
                   QStringLiteral("(and(server_id.eq.%1,user_id.eq.%2),and(server_id.eq.%3,user_id.eq.%4))")
                       .arg(S1, U2, S2, U1)) }
        << ("[{\"user_id\":\"" + U2.toUtf8() + "\"}]");
    // Negates the group as a whole: of the three users, the one who is neither alice nor bob
    // remains.
    QTest::newRow("not.or") << "users"
                            << Query { q("select", "username"), q("not.or", "(username.eq.alice,username.eq.bob)") }
                            << QByteArray(R"([{"username":"we,ird (name)\":x"}])");
    // The comma inside the quotes does not split the list, so it has two items and not three.
    QTest::newRow("in with a quoted item")
        << "users"
        << Query { q("select", "username"), q("username", R"(in.("we,ird (name)\":x",alice))"),
               q("order", "username.asc") }
        << QByteArray(R"([{"username":"alice"},{"username":"we,ird (name)\":x"}])");
    QTest::newRow("not.in") << "users" << Query { q("select", "username"), q("username", "not.in.(alice,bob)") }
                            << QByteArray(R"([{"username":"we,ird (name)\":x"}])");
    // SQL itself has no empty IN list, so this form needs its own handling to give no rows instead
    // of a syntax error.
    QTest::newRow("empty in matches nothing")
        << "users" << Query { q("select", "username"), q("username", "in.()") } << QByteArray("[]");
    QTest::newRow("is.null") << "extensions" << Query { q("select", "name"), q("submitted_by", "is.null") }
                             << QByteArray(R"([{"name":"Polls"}])");
    QTest::newRow("not.is.null") << "extensions" << Query { q("select", "name"), q("submitted_by", "not.is.null") }
                                 << QByteArray(R"([{"name":"Dice"}])");
    // An unescaped plus in a query string can be read as a space, which would spoil the time zone.
    // The microseconds must survive too: cut to .123, the value would no longer be equal.
    QTest::newRow("plus and microseconds in a timestamp")
        << "users"
        << Query { q("select", "username"), q("created_at", "eq.2026-01-01T00:00:00.123456+00:00"),
               q("username", "eq.alice") }
        << QByteArray(R"([{"username":"alice"}])");
    QTest::newRow("microseconds come back")
        << "users" << Query { q("select", "created_at"), q("id", QStringLiteral("eq.") + U1) }
        << QByteArray(R"([{"created_at":"2026-01-01T00:00:00.123456+00:00"}])");
    // PostgreSQL sorts nulls first for desc and last for asc, so this modifier and the one in the
    // next row each reverse the default.
    QTest::newRow("desc nullslast")
        << "users" << Query { q("select", "username"), q("order", "score.desc.nullslast") }
        << QByteArray(R"([{"username":"alice"},{"username":"we,ird (name)\":x"},{"username":"bob"}])");
    QTest::newRow("asc nullsfirst")
        << "users" << Query { q("select", "username"), q("order", "score.asc.nullsfirst") }
        << QByteArray(R"([{"username":"bob"},{"username":"we,ird (name)\":x"},{"username":"alice"}])");
    // Sorted by name, the users are alice, bob and the quoted one; skipping one and taking one
    // gives bob.
    QTest::newRow("limit and offset") << "users"
                                      << Query { q("select", "username"), q("order", "username.asc"), q("limit", "1"),
                                             q("offset", "1") }
                                      << QByteArray(R"([{"username":"bob"}])");
    // Separate parameters are joined with and, so a user has to pass both.
    QTest::newRow("gt and neq together") << "users"
                                         << Query { q("select", "username"), q("score", "gt.5"),
                                                q("username", "neq.bob") }
                                         << QByteArray(R"([{"username":"alice"}])");
    // The asterisk stands in for the SQL wildcard %, which would itself have to be escaped in a
    // URL.
    QTest::newRow("like with * as wildcard") << "users" << Query { q("select", "username"), q("username", "like.ali*") }
                                             << QByteArray(R"([{"username":"alice"}])");
    // Empty parentheses embed the table without adding a key to the answer, so it can be used in a
    // filter. Quiet has no bans and drops out.
    QTest::newRow("embed existence filter")
        << "servers" << Query { q("select", "name,server_bans()"), q("server_bans", "not.is.null") }
        << QByteArray(R"([{"name":"Lounge"}])");
}

void TestRestReads::answersLikePostgrest()
{
    QFETCH(QString, table);
    QFETCH(Query, query);
    QFETCH(QByteArray, expected);
    const RestFixture::Reply reply
        = m_fixture->send({ "GET", QStringLiteral("/rest/v1/") + table, query, {}, m_fixture->serviceKey(), {}, true });
    // The marker is not JSON, so this branch has to return before the body is compared.
    if (expected == "error") {
        // A value that is not a uuid fails the whole filter, as the database says.
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.json[u"code"].toString(), QStringLiteral("22P02"));
        return;
    }
    QVERIFY2(reply.status == 200, reply.body.constData());
    QVERIFY2(sameJson(reply.body, expected), reply.body.constData());
}

void TestRestReads::singleObject_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("one row") << "eq.alice" << 200 << QByteArray(R"({"username":"alice"})");
    // Zero rows and several rows share status and code; only the count in the details tells them
    // apart.
    QTest::newRow("no row")
        << "eq.nobody" << 406
        << QByteArray(
               R"({"code":"PGRST116","message":"Cannot coerce the result to a single JSON object","details":"The result contains 0 rows","hint":null})");
    // neq.nobody matches all the users, so the count of 3 follows the number of users in the
    // fixture.
    QTest::newRow("many rows")
        << "neq.nobody" << 406
        << QByteArray(
               R"({"code":"PGRST116","message":"Cannot coerce the result to a single JSON object","details":"The result contains 3 rows","hint":null})");
}

void TestRestReads::singleObject()
{
    QFETCH(QString, filter);
    QFETCH(int, status);
    QFETCH(QByteArray, expected);
    // The Accept header asks for one object, so a match comes back without the surrounding array.
    const RestFixture::Reply reply
        = m_fixture->send({ "GET", QStringLiteral("/rest/v1/users"), { q("select", "username"), q("username", filter) },
            {}, m_fixture->serviceKey(), { { "Accept", objectAccept } }, true });
    QCOMPARE(reply.status, status);
    QVERIFY2(sameJson(reply.body, expected), reply.body.constData());
}

void TestRestReads::reportsErrors_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<Query>("query");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("headerValue");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    const QByteArray none;
    // Codes beginning with PGRST are PostgREST's own, while 42703 (undefined column) and 22P02
    // (invalid text for a type) are PostgreSQL's. Clients tell errors apart by these codes, so
    // each row fixes the code as well as the status.
    QTest::newRow("unknown table") << "nope" << Query {} << none << none << 404 << "PGRST205";
    QTest::newRow("unknown select column")
        << "users" << Query { q("select", "nope") } << none << none << 400 << "42703";
    QTest::newRow("unknown filter column") << "users" << Query { q("nope", "eq.1") } << none << none << 400 << "42703";
    QTest::newRow("unknown order column")
        << "users" << Query { q("order", "nope.desc") } << none << none << 400 << "42703";
    QTest::newRow("unknown operator") << "users" << Query { q("id", "zz.1") } << none << none << 400 << "PGRST100";
    QTest::newRow("unbalanced tree") << "users" << Query { q("or", "(id.eq.1") } << none << none << 400 << "PGRST100";
    QTest::newRow("bad order modifier") << "users" << Query { q("order", "id.sideways") } << none << none << 400
                                        << "PGRST100";
    QTest::newRow("negative limit") << "users" << Query { q("limit", "-1") } << none << none << 400 << "PGRST100";
    // Both foreign keys from server_bans to users fit, so the answer is 300, multiple choices,
    // until a hint picks one.
    QTest::newRow("ambiguous embed") << "server_bans" << Query { q("select", "users(*)") } << none << none << 300
                                     << "PGRST201";
    QTest::newRow("no relationship") << "users" << Query { q("select", "canary(*)") } << none << none << 400
                                     << "PGRST200";
    // The prefix refers to an embed, and select does not list server_members, so the filter has
    // nothing to act on.
    QTest::newRow("filter on a resource not embedded")
        << "servers" << Query { q("select", "name"), q("server_members.user_id", QStringLiteral("eq.") + U1) } << none
        << none << 400 << "PGRST108";
    // An embed can be tested for null, as in the existence filter above, but it has no value that
    // eq could compare.
    QTest::newRow("filter on an embed itself")
        << "servers" << Query { q("select", "name,server_bans()"), q("server_bans", "eq.1") } << none << none << 400
        << "PGRST120";
    QTest::newRow("other schema") << "users" << Query {} << QByteArray("Accept-Profile") << QByteArray("auth") << 406
                                  << "PGRST106";
    QTest::newRow("unknown media type") << "users" << Query {} << QByteArray("Accept") << QByteArray("text/html") << 406
                                        << "PGRST107";
    QTest::newRow("invalid uuid") << "users" << Query { q("id", "eq.abc") } << none << none << 400 << "22P02";
}

void TestRestReads::reportsErrors()
{
    QFETCH(QString, table);
    QFETCH(Query, query);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, headerValue);
    QFETCH(int, status);
    QFETCH(QString, code);
    RestFixture::Call call { "GET", QStringLiteral("/rest/v1/") + table, query, {}, m_fixture->serviceKey(), {}, true };
    // Most rows name no header; adding one with an empty name would change the request they mean
    // to test.
    if (!header.isEmpty())
        call.headers.append({ header, headerValue });
    const RestFixture::Reply reply = m_fixture->send(call);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.json[u"code"].toString(), code);
    // Every error carries the four keys, details and hint possibly null.
    for (const char *key : { "code", "message", "details", "hint" })
        QVERIFY2(reply.json.object().contains(QLatin1String(key)), reply.body.constData());
}
