/*
 * Pins down the exact HTTP requests that the client sends. A table pairs a name with a function
 * that makes one client call; the request caught by the fake transport is turned into text and
 * compared with the golden file of that name, or written to it when QUENLI_UPDATE_GOLDEN is set.
 * Other tests check the addresses derived from the base URL, the public storage addresses, which
 * are built without a request, and what the request observer is shown.
 */
#include "tst_request_shapes.h"

#include "supabase/functions_client.h"
#include "supabase/storage_client.h"
#include "supabase_fixture.h"
#include "support/text.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::supabase;
using quenli::testing::runTask;

namespace {

using Shape = std::function<QCoro::Task<>(SupabaseClient &)>;

// Turns a query into a Task<> by dropping its rows. The query is taken by value, so it lives in
// the coroutine frame until the answer comes and not in the lambda that built it.
QCoro::Task<> rows(PostgrestQuery query)
{
    co_await query.execute();
}

// Does the same for calls that already return a task, whatever their result type. The task is
// moved into the frame, and an exception from it still passes through co_await to the test.
template <class T> QCoro::Task<> ignore(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// A repeated key keeps its last value. QJsonObject holds its keys sorted, so the order of the
// pairs here does not show in the request body.
QJsonObject object(std::initializer_list<QPair<QString, QJsonValue>> pairs)
{
    QJsonObject o;
    for (const auto &pair : pairs)
        o.insert(pair.first, pair.second);
    return o;
}

// Hostile text: every REST syntax mark, quotes, a backslash, a plus, an
// ampersand and non-ASCII.
const QString kHostile = QStringLiteral("a,b(c).d:\"e\"\\f+g&h=i#j% ü");

// The name in a pair is both the data row and the golden file, so renaming an entry means renaming
// its file. The list is built once, on first use, and the calls inside it run only when a test
// invokes them.
const QList<QPair<const char *, Shape>> &shapes()
{
    static const QList<QPair<const char *, Shape>> list = {
        { "users_by_auth_id_at_most_one",
            [](SupabaseClient &c) {
                return ignore(c.from(s(u"users")).select().eq(s(u"auth_id"), s(u"0b6f")).maybeSingle());
            } },
        { "users_server_order_exactly_one",
            [](SupabaseClient &c) {
                return ignore(c.from(s(u"users")).select(s(u"server_order")).eq(s(u"id"), s(u"u-1")).single());
            } },
        { "users_in_list_hostile",
            [](SupabaseClient &c) {
                // The list repeats u-1 around the hostile text, so the golden file fixes both what
                // happens to duplicates and how a value is quoted inside a list. The column names
                // have spaces after their commas, which it fixes as well.
                return rows(c.from(s(u"users"))
                                .select(s(u"id, status, last_seen"))
                                .in(s(u"id"), QStringList { s(u"u-1"), kHostile, s(u"u-1") }));
            } },
        { "users_search_or_ilike",
            [](SupabaseClient &c) {
                // The outer percent signs are wildcards. The pattern ends up in an or group, where
                // commas, dots and parentheses are syntax, so it has to be quoted there.
                const QString pattern = QLatin1Char('%') + kHostile + QLatin1Char('%');
                return rows(c.from(s(u"users"))
                                .select(s(u"id,username,display_name,avatar_path"))
                                .or_({ Condition::ilike(s(u"username"), pattern),
                                    Condition::ilike(s(u"display_name"), pattern) })
                                .neq(s(u"id"), s(u"u-1"))
                                .limit(10));
            } },
        { "users_eq_hostile",
            [](SupabaseClient &c) {
                // The same text in a plain filter, where commas and parentheses do not separate
                // anything, so the quoting differs from that in a list or group.
                return ignore(c.from(s(u"users")).select(s(u"id")).eq(s(u"username"), kHostile).single());
            } },
        { "users_update_returning",
            [](SupabaseClient &c) {
                // The null has to be sent as a JSON null to clear the column; a key left out would
                // leave it unchanged.
                return rows(c.from(s(u"users"))
                                .update(object({ { s(u"headline"), QJsonValue::Null } }))
                                .eq(s(u"id"), s(u"u-1"))
                                .select());
            } },
        { "friendships_pair_tree",
            [](SupabaseClient &c) {
                // Finds the pair in either direction: u-1 asked u,2 or u,2 asked u-1, and the
                // status must match in both cases. The comma in u,2 needs quoting inside the
                // nested groups, or it would split one condition into two.
                return ignore(c.from(s(u"friendships"))
                                  .select()
                                  .eq(s(u"status"), s(u"accepted"))
                                  .or_({ Condition::allOf({ Condition::eq(s(u"requester_id"), s(u"u-1")),
                                             Condition::eq(s(u"addressee_id"), s(u"u,2")) }),
                                      Condition::allOf({ Condition::eq(s(u"requester_id"), s(u"u,2")),
                                          Condition::eq(s(u"addressee_id"), s(u"u-1")) }) })
                                  .maybeSingle());
            } },
        { "friendships_insert_exactly_one",
            [](SupabaseClient &c) {
                return ignore(
                    c.from(s(u"friendships"))
                        .insert(object({ { s(u"requester_id"), s(u"u-1") }, { s(u"addressee_id"), s(u"u-2") } }))
                        .select()
                        .single());
            } },
        { "messages_page",
            [](SupabaseClient &c) {
                // The time is sent in the query string, where the plus of its offset would be read
                // as a space if it were not encoded.
                return rows(c.from(s(u"messages"))
                                .select()
                                .eq(s(u"channel_id"), s(u"c-1"))
                                .lt(s(u"created_at"), s(u"2026-05-01T10:00:00.123456+00:00"))
                                .order(s(u"created_at"))
                                .limit(50));
            } },
        { "messages_pinned",
            [](SupabaseClient &c) {
                // Null needs the is operator, since an ordinary comparison with null matches no
                // row.
                return rows(c.from(s(u"messages"))
                                .select()
                                .eq(s(u"channel_id"), s(u"c-1"))
                                .notIs(s(u"pinned_at"), Is::Null)
                                .order(s(u"created_at")));
            } },
        { "messages_insert_without_return",
            [](SupabaseClient &c) {
                // Without select, no rows are asked for. The hostile text goes into the JSON body
                // here, so it needs JSON escaping but no filter quoting.
                return rows(c.from(s(u"messages"))
                                .insert(object({ { s(u"channel_id"), s(u"c-1") }, { s(u"content"), kHostile } })));
            } },
        { "messages_delete_returning",
            [](SupabaseClient &c) {
                return rows(c.from(s(u"messages")).remove().eq(s(u"id"), s(u"m-1")).select(s(u"id")));
            } },
        { "messages_delete_plain",
            [](SupabaseClient &c) {
                // Both filters must hold together. With either one missing, the delete would take
                // a whole server's members or all of a user's memberships.
                return rows(
                    c.from(s(u"server_members")).remove().eq(s(u"server_id"), s(u"s-1")).eq(s(u"user_id"), s(u"u-1")));
            } },
        { "channels_bulk_insert_returning",
            [](SupabaseClient &c) {
                // Only the second object has category_id. PostgREST refuses a bulk insert with
                // differing keys unless the request names its columns, so uneven rows are the case
                // to watch.
                QJsonArray body { object({ { s(u"server_id"), s(u"s-1") }, { s(u"name"), s(u"general") },
                                      { s(u"type"), s(u"text") } }),
                    object({ { s(u"server_id"), s(u"s-1") }, { s(u"name"), s(u"General") }, { s(u"type"), s(u"voice") },
                        { s(u"category_id"), s(u"k-1") } }) };
                return rows(c.from(s(u"channels")).insert(body).select());
            } },
        { "invites_with_recipient_and_general",
            [](SupabaseClient &c) {
                return rows(c.from(s(u"server_invites"))
                                .select()
                                .eq(s(u"server_id"), s(u"s-1"))
                                .notIs(s(u"recipient_id"), Is::Null)
                                .is(s(u"expires_at"), Is::Null)
                                .order(s(u"created_at")));
            } },
        { "last_read_merge_upsert",
            [](SupabaseClient &c) {
                // No conflict target is given, so PostgREST goes by the primary key. The next
                // entry names two columns for it instead.
                return rows(c.from(s(u"channel_last_read"))
                                .upsert(object({ { s(u"user_id"), s(u"u-1") }, { s(u"channel_id"), s(u"c-1") } })));
            } },
        { "overrides_upsert_on_conflict",
            [](SupabaseClient &c) {
                return rows(c.from(s(u"channel_permission_overrides"))
                                .upsert(object({ { s(u"channel_id"), s(u"c-1") }, { s(u"role_id"), s(u"r-1") },
                                            { s(u"allow"), 3 }, { s(u"deny"), 0 } }),
                                    UpsertOptions { { s(u"channel_id"), s(u"role_id") }, false }));
            } },
        { "member_roles_inner_embed",
            [](SupabaseClient &c) {
                // With !inner, rows without a matching server_members row drop out, so the filter
                // on the embedded column also limits the member_roles rows. A plain embed would
                // only empty the embedded part.
                return rows(c.from(s(u"member_roles"))
                                .select(s(u"member_id, role_id, server_members!inner(server_id)"))
                                .eq(s(u"server_members.server_id"), s(u"s-1")));
            } },
        { "server_bans_hinted_embeds",
            [](SupabaseClient &c) {
                // The users table is embedded twice, so both embeds name their foreign key;
                // PostgREST could not choose between the two relations otherwise. The alias banner
                // keeps the second one from clashing with the first.
                return rows(c.from(s(u"server_bans"))
                                .select(s(u"*, users!server_bans_user_id_fkey(*), "
                                          u"banner:users!server_bans_banned_by_fkey(username, display_name)"))
                                .eq(s(u"server_id"), s(u"s-1")));
            } },
        { "extensions_enabled_ordered",
            [](SupabaseClient &c) {
                // The second order breaks ties between equal created_at values, so both must be
                // sent, and in this sequence.
                return rows(c.from(s(u"server_extensions"))
                                .select(s(u"extension_id"))
                                .eq(s(u"server_id"), s(u"s-1"))
                                .eq(s(u"enabled"), true)
                                .order(s(u"created_at"))
                                .order(s(u"id"), Order::Ascending, Nulls::First));
            } },
        { "reactions_emoji",
            [](SupabaseClient &c) {
                // This emoji is two code points, a thumb and a skin tone, making eight bytes of
                // UTF-8. All of them must arrive, or a different reaction would be looked up.
                return ignore(c.from(s(u"message_reactions"))
                                  .select(s(u"id"))
                                  .eq(s(u"message_id"), s(u"m-1"))
                                  .eq(s(u"emoji"), s(u"👍🏽"))
                                  .maybeSingle());
            } },
        { "rpc_named_arguments",
            [](SupabaseClient &c) {
                return ignore(c.rpc(s(u"get_unread_channels"), object({ { s(u"p_user_id"), s(u"u-1") } })));
            } },
        { "rpc_without_arguments", [](SupabaseClient &c) { return ignore(c.rpc(s(u"delete_own_account"))); } },
        { "function_json_body",
            [](SupabaseClient &c) {
                return ignore(c.functions().invoke(
                    s(u"login"), object({ { s(u"identifier"), s(u"ann") }, { s(u"password"), s(u"pw") } })));
            } },
        { "storage_upload_upsert",
            [](SupabaseClient &c) {
                // The path has a leading and a doubled slash, a space, a # and a ?. Sent raw, the
                // # or ? would end the URL path and cut the object's name short.
                return ignore(c.storage()
                                  .from(s(u"avatars"))
                                  .upload(s(u"/u-1//1700-my avatar #1?ü.png"), QByteArrayLiteral("PNG"),
                                      UploadOptions { s(u"image/png"), s(u"3600"), true }));
            } },
        { "storage_remove",
            [](SupabaseClient &c) {
                return ignore(c.storage().from(s(u"server-icons")).remove({ s(u"s-1/icon.jpg") }));
            } },
        { "storage_sign_with_transform",
            [](SupabaseClient &c) {
                // The name holds both a space and a plus, which must stay distinct in the address.
                return ignore(c.storage()
                                  .from(s(u"messages"))
                                  .createSignedUrl(s(u"c-1/u-1/17-a b+c.png"), 3600,
                                      ImageTransform { 500, 0, s(u"contain"), 0, {} }));
            } },
        { "auth_password_grant",
            [](SupabaseClient &c) { return ignore(c.auth().signInWithPassword(s(u"ann@example.com"), s(u"pw"))); } },
        { "auth_sign_up_metadata",
            [](SupabaseClient &c) {
                return ignore(
                    c.auth().signUp(s(u"ann@example.com"), s(u"pw"), object({ { s(u"username"), s(u"ann") } })));
            } },
        { "auth_refresh_grant", [](SupabaseClient &c) { return ignore(c.auth().setSession(s(u"refresh-1"))); } },
    };
    return list;
}

// Writes method and address, then the headers in their list order, then a blank line and the body.
// The text is compared exactly, so header order is part of what the golden files fix.
QString describe(const HttpRequest &request)
{
    // toEncoded keeps the percent escapes as they are sent; toString would decode some of them and
    // hide a difference in encoding.
    QString text = QString::fromLatin1(request.method) + QLatin1Char(' ') + QString::fromUtf8(request.url.toEncoded())
        + QLatin1Char('\n');
    for (const auto &header : request.headers.list())
        text += QString::fromLatin1(header.first) + QStringLiteral(": ") + QString::fromUtf8(header.second)
            + QLatin1Char('\n');
    // A request without a body ends after its headers, with no blank line.
    if (!request.body.isEmpty())
        text += QLatin1Char('\n') + QString::fromUtf8(request.body) + QLatin1Char('\n');
    return text;
}

} // namespace

void TestRequestShapes::matchesGolden_data()
{
    // The row carries only a position, and the test looks up name and function in shapes() again.
    QTest::addColumn<int>("index");
    for (int i = 0; i < shapes().size(); ++i)
        QTest::newRow(shapes()[i].first) << i;
}

void TestRequestShapes::matchesGolden()
{
    QFETCH(int, index);
    testing::ClientFixture fixture;
    // Whatever fits every shape: a token answer doubles as a row and a signed address.
    fixture.transport.answerEverything(200,
        testing::tokenAnswer(QStringLiteral("access-1"), QStringLiteral("refresh-2"), testing::kStartSeconds + 3600)
            .replace("{", "{\"signedURL\":\"/object/sign/x?token=t\","));
    // The call must finish without an exception before its request can be examined, so the canned
    // answer has to suit every entry.
    runTask(shapes()[index].second(fixture.client));
    // Exactly one request: an extra refresh or retry would show up here, and first() below needs a
    // list that is not empty.
    QCOMPARE(fixture.transport.requests().size(), 1);
    const QString actual = describe(fixture.transport.requests().first());

    // The macro must expand to a quoted string, because it is joined to the slash by literal
    // concatenation.
    const QString path = QStringLiteral(QUENLI_SUPABASE_GOLDEN_DIR "/") + QString::fromLatin1(shapes()[index].first)
        + QStringLiteral(".txt");
    QFile file(path);
    // Being set is enough, even to an empty value. The file is then overwritten and the row passes
    // without a comparison, which is how a new entry gets its file; run again with the variable
    // unset to compare.
    if (qEnvironmentVariableIsSet("QUENLI_UPDATE_GOLDEN")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(actual.toUtf8());
        return;
    }
    // Opened without the Text flag, so line endings are not translated. A golden file checked out
    // with CR LF would not match.
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(QStringLiteral("missing golden file ") + path));
    QCOMPARE(actual, QString::fromUtf8(file.readAll()));
}

void TestRequestShapes::addresses_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("storageKey");
    QTest::addColumn<QString>("realtime");
    // The storage key takes the host up to its first dot, so abcd.supabase.co gives abcd. For
    // realtime, https becomes wss.
    QTest::newRow("hosted") << "https://abcd.supabase.co"
                            << "sb-abcd-auth-token"
                            << "wss://abcd.supabase.co/realtime/v1";
    QTest::newRow("loopback") << "http://127.0.0.1:54321"
                              << "sb-127-auth-token"
                              << "ws://127.0.0.1:54321/realtime/v1";
    // Only the scheme may change. Replacing the text http throughout the address would damage this
    // host name.
    QTest::newRow("host containing http") << "https://http-mirror.httpzone.example"
                                          << "sb-http-mirror-auth-token"
                                          << "wss://http-mirror.httpzone.example/realtime/v1";
    QTest::newRow("localhost with slash") << "http://localhost:8000/"
                                          << "sb-localhost-auth-token"
                                          << "ws://localhost:8000/realtime/v1";
}

void TestRequestShapes::addresses()
{
    QFETCH(QString, base);
    QFETCH(QString, storageKey);
    QFETCH(QString, realtime);
    testing::FakeTransport transport;
    InMemorySecretStore secrets;
    core::ManualClock clock;
    // Built by hand because the base address varies by row. The transport, secrets and clock are
    // declared first, so they are destroyed after the client.
    SupabaseClient client(ClientOptions { QUrl(base), testing::kAnonKey }, transport, secrets, clock);
    QCOMPARE(client.storageKey(), storageKey);
    QCOMPARE(client.realtimeUrl().toString(), realtime);
    QVERIFY(client.restUrl().toString().endsWith(QLatin1String("/rest/v1")));
    QVERIFY(!client.restUrl().toString().contains(QLatin1String("//rest")));
}

void TestRequestShapes::publicAddresses_data()
{
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QString>("path");
    // Width and height of a square image, or 0 for the untransformed object.
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "server-icons"
                           << "s-1/icon.jpg" << 0
                           << "https://abcd.example.co/storage/v1/object/public/server-icons/s-1/icon.jpg";
    // Asking for a size changes the path from object/public to render/image/public, besides adding
    // the query.
    QTest::newRow("square cover") << "avatars"
                                  << "u-1/17-avatar.png" << 72
                                  << "https://abcd.example.co/storage/v1/render/image/public/avatars/u-1/"
                                     "17-avatar.png?width=72&height=72&resize=cover";
    // The slash stays a separator while the segments are encoded: space gives %20, # gives %23, ?
    // gives %3F, % gives %25 and + gives %2B.
    QTest::newRow("segments encoded")
        << "avatars"
        << "u 1/a#b?c%d+e.png" << 0
        << "https://abcd.example.co/storage/v1/object/public/avatars/u%201/a%23b%3Fc%25d%2Be.png";
}

void TestRequestShapes::publicAddresses()
{
    QFETCH(QString, bucket);
    QFETCH(QString, path);
    QFETCH(int, side);
    QFETCH(QString, expected);
    testing::ClientFixture fixture;
    // A side of 0 becomes no transform at all, not one of zero size, which keeps the plain object
    // address.
    const auto transform = side > 0
        ? std::optional<ImageTransform>(ImageTransform { side, side, QStringLiteral("cover"), 0, {} })
        : std::nullopt;
    QCOMPARE(fixture.client.storage().from(bucket).publicUrl(path, transform), expected);
    // The address is worked out locally, so nothing may have been sent.
    QVERIFY(fixture.transport.requests().isEmpty());
}

void TestRequestShapes::observerSeesWhatIsSent()
{
    testing::ClientFixture fixture;
    QList<RequestRecord> seen;
    // The lambda refers to seen, which must therefore stay alive through the calls below.
    fixture.client.setRequestObserver([&](const RequestRecord &record) { seen.append(record); });
    fixture.transport.answerEverything(200, "[]");
    runTask(fixture.client.from(QStringLiteral("users"))
                .select(QStringLiteral("id"))
                .eq(QStringLiteral("username"), QStringLiteral("a+b"))
                .execute());
    runTask(fixture.client.from(QStringLiteral("users"))
                .update(QJsonObject { { QStringLiteral("headline"), QStringLiteral("x") } })
                .eq(QStringLiteral("id"), QStringLiteral("u"))
                .execute());
    // The result is dropped. The call is here to show that building an address does not reach the
    // observer, so the count below stays at 2.
    fixture.client.storage().from(QStringLiteral("avatars")).publicUrl(QStringLiteral("u/a.png"));

    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].method, QStringLiteral("GET"));
    QCOMPARE(seen[0].path, QStringLiteral("/rest/v1/users"));
    // The query is recorded in its encoded form: the plus in a+b shows as %2B, since a bare plus
    // would be read as a space.
    QCOMPARE(seen[0].query, QStringLiteral("select=id&username=eq.a%2Bb"));
    QVERIFY(seen[0].body.isEmpty());
    QCOMPARE(seen[1].method, QStringLiteral("PATCH"));
    // Compared byte for byte, so the JSON has to be compact, with no spaces or line breaks.
    QCOMPARE(seen[1].body, QByteArray("{\"headline\":\"x\"}"));
}
