/*
 * Feeds canned HTTP answers through a fake transport and checks what callers of the client get
 * back: rows, a value or a typed error. A test builds its own ClientFixture, registers an answer
 * for a method and path, and runs the client call to its end with runTask. Error cases catch the
 * typed exception and compare its fields. The table-driven tests take status, body and expected
 * outcome from their _data slots.
 */
#include "tst_postgrest_results.h"

#include "supabase/functions_client.h"
#include "supabase/storage_client.h"
#include "supabase_fixture.h"

#include <QJsonArray>
#include <QTest>

using namespace quenli;
using namespace quenli::supabase;
using quenli::testing::ClientFixture;
using quenli::testing::runTask;

void TestPostgrestResults::singleAndMaybeSingle_data()
{
    QTest::addColumn<bool>("exactlyOne");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Zero is a good outcome for maybeSingle only, and -1 goes with the cases that must throw.
    QTest::addColumn<int>("rows"); // the row found, or -1 for none
    QTest::addColumn<bool>("pgrst116");
    // What the server sends with a 406 when one object was asked for and the row count is not one.
    const QByteArray notOne
        = R"({"code":"PGRST116","message":"Cannot coerce the result to a single JSON object","details":"The result contains 0 rows","hint":null})";
    QTest::newRow("single: the server's object") << true << 200 << QByteArray(R"({"id":"a"})") << 1 << false;
    QTest::newRow("single: 0 rows refused by the server") << true << 406 << notOne << -1 << true;
    // When a list comes in place of an object, the client counts it: one element is unwrapped, two
    // raise the error the server would have sent.
    QTest::newRow("single: a lone row in a list") << true << 200 << QByteArray(R"([{"id":"a"}])") << 1 << false;
    QTest::newRow("single: two rows in a list")
        << true << 200 << QByteArray(R"([{"id":"a"},{"id":"b"}])") << -1 << true;
    QTest::newRow("maybe: none") << false << 200 << QByteArray("[]") << 0 << false;
    QTest::newRow("maybe: one") << false << 200 << QByteArray(R"([{"id":"a"}])") << 1 << false;
    QTest::newRow("maybe: two") << false << 200 << QByteArray(R"([{"id":"a"},{"id":"b"}])") << -1 << true;
}

void TestPostgrestResults::singleAndMaybeSingle()
{
    QFETCH(bool, exactlyOne);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, rows);
    QFETCH(bool, pgrst116);
    ClientFixture f;
    f.transport.on("GET", QStringLiteral("/rest/v1/users"), status, body);
    // One query serves both branches; the call that ends it decides how many rows are allowed.
    const PostgrestQuery query
        = f.client.from(QStringLiteral("users")).select().eq(QStringLiteral("id"), QStringLiteral("a"));
    try {
        if (exactlyOne) {
            // A list of one must come out as the bare object, just like the server's own object
            // answer.
            const QJsonObject row = runTask(query.single());
            QCOMPARE(rows, 1);
            QCOMPARE(row.value(QLatin1String("id")).toString(), QStringLiteral("a"));
        } else {
            const std::optional<QJsonObject> row = runTask(query.maybeSingle());
            QCOMPARE(row.has_value(), rows == 1);
            // With rows at -1, an empty optional would pass the line above, as false equals false.
            // This check catches a missing exception in that case.
            QCOMPARE(rows >= 0, true);
        }
        QVERIFY(!pgrst116);
    } catch (const core::PostgrestError &e) {
        QVERIFY2(pgrst116, qPrintable(e.textForm()));
        QCOMPARE(e.code(), QStringLiteral("PGRST116"));
        // Holds for the cases answered with 200 too. The client reports two rows as a 406 itself,
        // so callers handle one error whichever side did the counting.
        QCOMPARE(e.status(), 406);
    }
}

void TestPostgrestResults::errorsKeepCodeAndStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details");
    QTest::newRow("unique violation")
        << 409
        << QByteArray(
               R"({"code":"23505","message":"duplicate key value violates unique constraint \"x\"","details":"Key (id)=(1) already exists.","hint":null})")
        << "23505"
        << "duplicate key value violates unique constraint \"x\""
        << "Key (id)=(1) already exists.";
    // A JSON null in details must come out as an empty string, not as the text "null".
    QTest::newRow("row-level security")
        << 403
        << QByteArray(
               R"({"code":"42501","message":"new row violates row-level security policy for table \"messages\"","details":null,"hint":null})")
        << "42501"
        << "new row violates row-level security policy for table \"messages\""
        << "";
    // A body that is not JSON becomes the message as it stands, and the code stays empty.
    QTest::newRow("gateway page") << 502 << QByteArray("<html>Bad Gateway</html>") << ""
                                  << "<html>Bad Gateway</html>"
                                  << "";
    // With no text to quote, the message is made from the status: 500 gives "HTTP 500".
    QTest::newRow("empty body") << 500 << QByteArray() << ""
                                << "HTTP 500"
                                << "";
}

void TestPostgrestResults::errorsKeepCodeAndStatus()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, details);
    ClientFixture f;
    f.transport.on("POST", QStringLiteral("/rest/v1/messages"), status, body);
    try {
        runTask(f.client.from(QStringLiteral("messages"))
                    .insert(QJsonObject { { QStringLiteral("content"), QStringLiteral("x") } })
                    .execute());
        // Reached only if nothing was thrown. Without it, an error status taken for success would
        // pass unnoticed.
        QFAIL("an error status must fail");
    } catch (const core::PostgrestError &e) {
        QCOMPARE(e.status(), status);
        QCOMPARE(e.code(), code);
        QCOMPARE(e.message(), message);
        QCOMPARE(e.details(), details);
    }
}

void TestPostgrestResults::rpcResults_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // A QJsonValue column, because a result may be a list, a bare number or null.
    QTest::addColumn<QJsonValue>("expected");
    QTest::newRow("rows") << 200 << QByteArray(R"([{"channel_id":"c"}])")
                          << QJsonValue(
                                 QJsonArray { QJsonObject { { QStringLiteral("channel_id"), QStringLiteral("c") } } });
    // A bare 3 is neither object nor array, so the body cannot be treated as a list of rows.
    QTest::newRow("scalar") << 200 << QByteArray("3") << QJsonValue(3);
    QTest::newRow("null") << 200 << QByteArray("null") << QJsonValue(QJsonValue::Null);
    // An empty 204 must give the same null as the body "null" above, so callers need not tell the
    // two apart.
    QTest::newRow("void") << 204 << QByteArray() << QJsonValue(QJsonValue::Null);
}

void TestPostgrestResults::rpcResults()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QJsonValue, expected);
    ClientFixture f;
    // The function name serves only to match the path. The canned body decides the result, so one
    // name does for every row.
    f.transport.on("POST", QStringLiteral("/rest/v1/rpc/get_server_member_count"), status, body);
    QCOMPARE(runTask(f.client.rpc(QStringLiteral("get_server_member_count"),
                 QJsonObject { { QStringLiteral("p_server_id"), QStringLiteral("s") } })),
        expected);
}

void TestPostgrestResults::functionFailuresCarryStatusAndBody()
{
    ClientFixture f;
    // This route is registered again further down, and the later answer has to take over from this
    // one.
    f.transport.on("POST", QStringLiteral("/functions/v1/login"), 200, R"({"session":{}})");
    const FunctionResponse ok = runTask(f.client.functions().invoke(QStringLiteral("login"), QJsonObject {}));
    QCOMPARE(ok.status, 200);
    QVERIFY(ok.json().toObject().contains(QLatin1String("session")));

    f.transport.on("POST", QStringLiteral("/functions/v1/login"), 401, R"({"error":"Invalid credentials"})");
    try {
        runTask(f.client.functions().invoke(QStringLiteral("login"), QJsonObject {}));
        QFAIL("a 401 must fail");
    } catch (const core::FunctionError &e) {
        QCOMPARE(e.status(), 401);
        QCOMPARE(e.body(), QByteArray(R"({"error":"Invalid credentials"})"));
        // The message comes from the error field of the JSON, while body() keeps the raw bytes.
        QCOMPARE(e.message(), QStringLiteral("Invalid credentials"));
    }

    // The relay's own failure is not the function's answer, even with a 200.
    HttpHeaders relay;
    // Status and body both look like success here, so this header is the only sign of failure.
    relay.set("x-relay-error", "true");
    f.transport.on("POST", QStringLiteral("/functions/v1/login"), 200, "{}", relay);
    QVERIFY_THROWS_EXCEPTION(
        core::FunctionError, runTask(f.client.functions().invoke(QStringLiteral("login"), QJsonObject {})));
}

void TestPostgrestResults::storageErrorsUseTheLogicalStatus()
{
    ClientFixture f;
    // The HTTP status is 400, but the body carries the string "409" in statusCode. The error must
    // report the number 409, or callers could not tell a duplicate from a bad request.
    f.transport.on("POST", QStringLiteral("/storage/v1/object/messages/a.png"), 400,
        R"({"statusCode":"409","error":"Duplicate","message":"The resource already exists"})");
    try {
        runTask(f.client.storage().from(QStringLiteral("messages")).upload(QStringLiteral("a.png"), "x"));
        QFAIL("a duplicate must fail");
    } catch (const core::StorageError &e) {
        QCOMPARE(e.status(), 409);
        QCOMPARE(e.error(), QStringLiteral("Duplicate"));
        QCOMPARE(e.message(), QStringLiteral("The resource already exists"));
    }
}

void TestPostgrestResults::networkFailurePassesThrough()
{
    ClientFixture f;
    // Simulates a request that gets no answer. The NetworkError must reach the caller as it is,
    // not wrapped in a PostgrestError, so that its kind can still be read.
    f.transport.onFailure("GET", QStringLiteral("/rest/v1/users"), core::NetworkError::Kind::Timeout);
    try {
        runTask(f.client.from(QStringLiteral("users")).select().execute());
        QFAIL("no answer must fail");
    } catch (const core::NetworkError &e) {
        QCOMPARE(e.kind(), core::NetworkError::Kind::Timeout);
    }
    // From here on the mapping from Qt's error codes to kinds is checked directly, without a
    // request.
    QCOMPARE(
        supabase::toNetworkError(QNetworkReply::ConnectionRefusedError, {}).kind(), core::NetworkError::Kind::Socket);
    QCOMPARE(
        supabase::toNetworkError(QNetworkReply::SslHandshakeFailedError, {}).kind(), core::NetworkError::Kind::Tls);
    // A cancelled request counts as a timeout, the same kind a request cut by its deadline
    // reports.
    QCOMPARE(
        supabase::toNetworkError(QNetworkReply::OperationCanceledError, {}).kind(), core::NetworkError::Kind::Timeout);
    QCOMPARE(supabase::toNetworkError(QNetworkReply::ProtocolFailure, {}).kind(), core::NetworkError::Kind::Other);
}

void TestPostgrestResults::writesWithoutReturnGiveNoRows()
{
    ClientFixture f;
    // No body is registered, so an empty answer must become an empty list instead of a parse
    // error.
    f.transport.on("PATCH", QStringLiteral("/rest/v1/messages"), 204);
    QVERIFY(runTask(f.client.from(QStringLiteral("messages"))
                        .update(QJsonObject { { QStringLiteral("content"), QStringLiteral("x") } })
                        .eq(QStringLiteral("id"), QStringLiteral("m"))
                        .execute())
                .isEmpty());
    // A returning delete that the rules hid: an empty list the caller can refuse.
    f.transport.on("DELETE", QStringLiteral("/rest/v1/messages?select=id"), 200, "[]");
    // Calling select after remove asks for the deleted rows back, which is why the route above
    // carries select=id. An empty list then means that nothing was deleted, something the plain
    // update above cannot tell its caller.
    QVERIFY(runTask(f.client.from(QStringLiteral("messages"))
                        .remove()
                        .eq(QStringLiteral("id"), QStringLiteral("m"))
                        .select(QStringLiteral("id"))
                        .execute())
                .isEmpty());
}
