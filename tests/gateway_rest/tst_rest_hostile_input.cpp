/*
 * Sends requests whose names, values, headers and bodies carry SQL fragments, then requests of
 * extreme nesting depth or select width, and checks how each is answered. Each table of rows feeds
 * the test method of the same name, which builds a call with the service key and sends it through
 * one shared fixture. Rows stored by one case therefore stay for the next, and the canary row with
 * id 1 is read again after every injection case as the common proof. The depth and width tests
 * send only GET requests, so they change nothing.
 */
#include "tst_rest_hostile_input.h"

#include <QJsonObject>
#include <QTest>

using quenli::testing::q;
using quenli::testing::Query;
using quenli::testing::RestFixture;
using quenli::testing::sameJson;

void TestRestHostileInput::initTestCase()
{
    // Qt Test runs none of the test functions once initTestCase has failed, so the others may use
    // m_fixture without checking it. The failure message is the fixture's own error text.
    m_fixture = std::make_unique<RestFixture>();
    QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
}

void TestRestHostileInput::cleanupTestCase()
{
    // Runs after the last test function, and also when initTestCase failed; resetting an empty
    // pointer is harmless.
    m_fixture.reset();
}

void TestRestHostileInput::neverExecutesInput_data()
{
    // Names and types have to match the QFETCH lines in neverExecutesInput, and each row streams
    // its values in this order: method, path, query, body, profile, outcome.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Query>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("profile");
    // 0: refused with a 4xx; 200: answered, the input taken as data.
    QTest::addColumn<int>("outcome");

    const QString users = QStringLiteral("/rest/v1/users");
    const QByteArray none;
    // Closes a string literal, ends the statement, drops the table and comments out the rest.
    // Spliced into username = '...' it would run as a second statement.
    const char *drop = "x'; drop table canary; --";

    // Where the API expects a name, a cast or a keyword, the outcome is 0, because the text
    // matches nothing valid. Where it expects free text, the outcome is 200, because any text is a
    // legal value.
    QTest::newRow("column name") << QByteArray("GET") << users << Query { q("select", "id;drop table canary") } << none
                                 << none << 0;
    // The double quote would end a quoted identifier if it were copied into the SQL without being
    // doubled.
    QTest::newRow("column name with quotes")
        << QByteArray("GET") << users << Query { q("select", R"x(id" from canary; drop table canary; --)x") } << none
        << none << 0;
    QTest::newRow("cast") << QByteArray("GET") << users
                          << Query { q("select", "id::text from canary; drop table canary; --") } << none << none << 0;
    QTest::newRow("cast with spaces") << QByteArray("GET") << users << Query { q("select", "id::text or true") } << none
                                      << none << 0;
    // The text before the colon only becomes a key of the answer, so semicolons and spaces are
    // legal there; the column read is username.
    QTest::newRow("alias is only a name")
        << QByteArray("GET") << users
        << Query { q("select", "x; drop table canary; --:username"), q("username", "eq.alice") } << none << none << 200;
    QTest::newRow("filter column") << QByteArray("GET") << users << Query { q("id = id or 1", "eq.1") } << none << none
                                   << 0;
    // The value sent is eq.x'; drop table canary; -- and the temporary byte array lives until the
    // end of the statement, so q can still read constData().
    QTest::newRow("filter value") << QByteArray("GET") << users
                                  << Query { q("username", (QByteArray("eq.") + drop).constData()) } << none << none
                                  << 200;
    // Spliced in as text, this would read username = '' or '1'='1' and match every row.
    QTest::newRow("filter value closing a quote")
        << QByteArray("GET") << users << Query { q("username", "eq.' or '1'='1") } << none << none << 200;
    // The double quotes hold the parenthesis and the single quote inside the first item, so the
    // list has two items: a'); drop table canary; -- and b.
    QTest::newRow("in list") << QByteArray("GET") << users
                             << Query { q("username", R"x(in.("a'); drop table canary; --",b))x") } << none << none
                             << 200;
    // The quoted value runs to its closing double quote, which leaves two conditions on username:
    // one for x') or true; -- and one for y.
    QTest::newRow("or value") << QByteArray("GET") << users
                              << Query { q("or", R"x((username.eq."x') or true; --",username.eq.y))x") } << none << none
                              << 200;
    QTest::newRow("or column") << QByteArray("GET") << users << Query { q("or", "(username or true.eq.x)x") } << none
                               << none << 0;
    // The first group is complete after username.eq.x, so what follows is text left over behind a
    // finished tree and must not be ignored.
    QTest::newRow("or tail") << QByteArray("GET") << users << Query { q("or", "(username.eq.x)) or (true") } << none
                             << none << 0;
    QTest::newRow("order clause") << QByteArray("GET") << users << Query { q("order", "username;drop table canary") }
                                  << none << none << 0;
    QTest::newRow("order expression") << QByteArray("GET") << users << Query { q("order", "(select 1).desc") } << none
                                      << none << 0;
    QTest::newRow("order direction") << QByteArray("GET") << users
                                     << Query { q("order", "username.desc; drop table canary") } << none << none << 0;
    // The leading 1 is a valid limit by itself; the refusal shows that the whole value has to be a
    // number.
    QTest::newRow("limit") << QByteArray("GET") << users << Query { q("limit", "1; drop table canary") } << none << none
                           << 0;
    QTest::newRow("like pattern is data")
        << QByteArray("GET") << users << Query { q("username", "like.%' or ''='") } << none << none << 200;
    // Percent-encoded, so that the semicolon and the spaces travel as part of one path segment.
    QTest::newRow("table name") << QByteArray("GET") << QStringLiteral("/rest/v1/canary%3Bdrop%20table%20canary")
                                << Query {} << none << none << 0;
    QTest::newRow("other schema by path")
        << QByteArray("GET") << QStringLiteral("/rest/v1/pg_catalog.pg_authid") << Query {} << none << none << 0;
    // pg_authid does exist in PostgreSQL's pg_catalog, so the refusal cannot be put down to a
    // missing table. The profile travels in a header, which neverExecutesInput chooses by method.
    QTest::newRow("other schema by profile") << QByteArray("GET") << QStringLiteral("/rest/v1/pg_authid") << Query {}
                                             << none << QByteArray("pg_catalog") << 0;
    QTest::newRow("embed outside the schema")
        << QByteArray("GET") << users << Query { q("select", "pg_catalog.pg_authid(*)x") } << none << none << 0;
    // pg_sleep exists in every PostgreSQL database and resolves without a schema name, so only the
    // limit to the exposed schema can refuse it.
    QTest::newRow("function outside the schema") << QByteArray("POST") << QStringLiteral("/rest/v1/rpc/pg_sleep")
                                                 << Query {} << QByteArray(R"x({"seconds":1})x") << none << 0;
    // Once the JSON escape is decoded, the key holds a plain double quote and a closing
    // parenthesis, which would end the column list of an insert and start a statement of its own.
    QTest::newRow("body key") << QByteArray("POST") << QStringLiteral("/rest/v1/canary") << Query {}
                              << QByteArray(R"x({"id":2,"word\") values (3, 'x'); drop table canary; --":"x"})x")
                              << none << 0;
    // Stored as a new row beside the canary, and it stays there for the cases that follow.
    QTest::newRow("body value is data") << QByteArray("POST") << QStringLiteral("/rest/v1/canary") << Query {}
                                        << QByteArray(R"x({"id":2,"word":"'); drop table canary; --"})x") << none
                                        << 200;
    // The body carries id 1, the canary's own, so a write that replaced that row would show in the
    // read at the end.
    QTest::newRow("conflict target") << QByteArray("POST") << QStringLiteral("/rest/v1/canary")
                                     << Query { q("on_conflict", "id) do nothing; drop table canary; --") }
                                     << QByteArray(R"x({"id":1,"word":"x"})x") << none << 0;
    QTest::newRow("columns parameter") << QByteArray("POST") << QStringLiteral("/rest/v1/canary")
                                       << Query { q("columns", R"x("id","word"); drop table canary; --)x") }
                                       << QByteArray(R"x({"id":4,"word":"x"})x") << none << 0;
    // Spliced in, the condition would hold for every row and overwrite the canary's word with x.
    // As a value, "1 or true" is no number, hence the refusal.
    QTest::newRow("update filter") << QByteArray("PATCH") << QStringLiteral("/rest/v1/canary")
                                   << Query { q("id", "eq.1 or true") } << QByteArray(R"x({"word":"x"})x") << none << 0;
    // word is text, so the filter is valid and simply matches no row; spliced in, it would hold
    // for every row and delete the canary.
    QTest::newRow("delete filter") << QByteArray("DELETE") << QStringLiteral("/rest/v1/canary")
                                   << Query { q("word", "eq.' or '1'='1") } << none << none << 200;
    // The argument begins with a well-formed uuid, so the refusal shows that the whole value is
    // judged and not just its start.
    QTest::newRow("function argument")
        << QByteArray("POST") << QStringLiteral("/rest/v1/rpc/member_count") << Query {}
        << QByteArray(R"x({"p_server_id":"00000000-0000-4000-8000-0000000000a1'); drop table canary; --"})x") << none
        << 0;
}

void TestRestHostileInput::neverExecutesInput()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(Query, query);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, profile);
    QFETCH(int, outcome);

    // Filled by position: method, path, query, body, bearer token, extra headers, and the flag
    // that sends the API key.
    RestFixture::Call call { method, path, query, body, m_fixture->serviceKey(), {}, true };
    // Reads name their schema in Accept-Profile and writes in Content-Profile. An empty profile
    // adds no header, which leaves the default schema in force.
    if (!profile.isEmpty())
        call.headers.append(
            { method == "GET" ? QByteArray("Accept-Profile") : QByteArray("Content-Profile"), profile });
    // Sent with every method; it makes an accepted write answer with its rows, such as an empty
    // array for the delete that matches nothing.
    call.headers.append({ QByteArray("Prefer"), QByteArray("return=representation") });
    const RestFixture::Reply reply = m_fixture->send(call);
    if (outcome == 0) {
        // A 5xx fails here as well: bad input has to be recognised as the caller's mistake. The
        // code key then shows that the refusal is a structured API error.
        QVERIFY2(reply.status >= 400 && reply.status < 500, reply.body.constData());
        QVERIFY(reply.json.object().contains(u"code"));
    } else {
        QVERIFY2(reply.status >= 200 && reply.status < 300, reply.body.constData());
    }

    // Whatever happened, the canary row is as it was (a hostile value may be
    // stored as a new row, never run).
    const RestFixture::Reply canary = m_fixture->send({ "GET", QStringLiteral("/rest/v1/canary"),
        { q("select", "id,word"), q("id", "eq.1") }, {}, m_fixture->serviceKey(), {}, true });
    // The status is checked first because a dropped table would already fail here, before any row
    // is compared.
    QCOMPARE(canary.status, 200);
    QVERIFY2(sameJson(canary.body, R"x([{"id":1,"word":"alive"}])x"), canary.body.constData());
}

namespace {

// `open` `levels` times, then `core`, then `close` as often.
QString nested(const char *open, const char *core, const char *close, int levels)
{
    // With "or(" and 2 levels this gives or(or(username.eq.a)); with 0 levels only the core is
    // left.
    return QString::fromUtf8(open).repeated(levels) + QString::fromUtf8(core)
        + QString::fromUtf8(close).repeated(levels);
}

// One level gives (or(username.eq.a)). The outer parentheses belong to the parameter's own list
// and are not counted in levels.
QString logicList(const char *open, int levels)
{
    return u'(' + nested(open, "username.eq.a", ")", levels) + u')';
}

} // namespace

void TestRestHostileInput::boundsNesting_data()
{
    QTest::addColumn<Query>("query");
    QTest::addColumn<int>("status");

    // Levels for about 30 KB of URL: deep enough to overflow the stack of a parser without a bound.
    auto deep = [](const char *open) { return 30000 / int(qstrlen(open) + 1); };
    // Each level costs its opening text plus one closing parenthesis: "or(" takes 4 characters and
    // gives 7500 levels, "not.and(" takes 9 and gives 3333, "users(" takes 7 and gives 4285.
    QTest::newRow("nested or") << Query { q("or", logicList("or(", deep("or("))) } << 400;
    QTest::newRow("nested not.and") << Query { q("and", logicList("not.and(", deep("not.and("))) } << 400;
    // The answer expected is the parse error, not one about relationships, so the depth has to be
    // counted before any embed is looked up.
    QTest::newRow("nested embeds") << Query { q("select", nested("users(", "id", ")", deep("users("))) } << 400;
    // Together with the next row this pins the bound exactly: 17 levels inside the outer list are
    // refused, 16 are answered.
    QTest::newRow("one level past the bound") << Query { q("or", logicList("or(", 17)) } << 400;
    QTest::newRow("at the bound") << Query { q("or", logicList("or(", 16)) } << 200;
}

void TestRestHostileInput::boundsNesting()
{
    QFETCH(Query, query);
    QFETCH(int, status);
    const RestFixture::Reply reply
        = m_fixture->send({ "GET", QStringLiteral("/rest/v1/users"), query, {}, m_fixture->serviceKey(), {}, true });
    QVERIFY2(reply.status == status, reply.body.left(300).constData());
    if (status == 400) {
        const QJsonObject error = reply.json.object();
        // Other syntax errors share this code, so the details text is checked too. A change of the
        // bound has to be made in that text and in the 16 and 17 rows together.
        QCOMPARE(error.value(u"code").toString(), QStringLiteral("PGRST100"));
        QVERIFY2(error.value(u"details").toString().contains(u"nested deeper than 16 levels"),
            reply.body.left(300).constData());
    }
}

void TestRestHostileInput::boundsSelectWidth_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<int>("status");
    // "id" three times gives id,id,id, while "a%1:username" twice gives a0:username,a1:username.
    // Items without a placeholder skip arg(), which would print a warning for each of them.
    const auto repeated = [](const QString &item, int count) {
        QStringList items;
        for (int i = 0; i < count; ++i)
            items << (item.contains(u"%1") ? item.arg(i) : item);
        return items.join(u',');
    };
    // Past what the database takes in one row: refused as a bad request, not a server fault.
    QTest::newRow("thousands of columns") << repeated(QStringLiteral("id"), 3000) << 400;
    // The aliases run from a0 to a1999 and are all different, so merging equal columns could not
    // bring the number down.
    QTest::newRow("thousands of aliases") << repeated(QStringLiteral("a%1:username"), 2000) << 400;
    // Puts 600 columns in the parent and 600 in the embed. The hint names the foreign key, so an
    // ambiguous relationship cannot be the reason for the refusal.
    QTest::newRow("spread over embeds") << repeated(QStringLiteral("id"), 600)
            + QStringLiteral(",servers!servers_owner_id_fkey(") + repeated(QStringLiteral("id"), 600)
            + u')' << 400;
    // Guards the other side: a limit set too low would refuse this one.
    QTest::newRow("a wide but ordinary select") << repeated(QStringLiteral("username"), 200) << 200;
}

void TestRestHostileInput::boundsSelectWidth()
{
    QFETCH(QString, select);
    QFETCH(int, status);
    const RestFixture::Reply reply = m_fixture->send({ "GET", QStringLiteral("/rest/v1/users"),
        Query { q("select", select) }, {}, m_fixture->serviceKey(), {}, true });
    QVERIFY2(reply.status == status, reply.body.left(300).constData());
    // Only the prefix is compared. It tells the API's own refusal from a five-character SQLSTATE
    // passed on from the database.
    if (status == 400)
        QVERIFY2(reply.json.object().value(u"code").toString().startsWith(u"PGRST"), reply.body.left(300).constData());
}
