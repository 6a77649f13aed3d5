/*
 * Sends REST, procedure and storage requests through one RestFixture and checks status, headers
 * and JSON of the replies. Setup first turns the demo's usernames into ids and tokens and looks up
 * one server and one channel; the tests then build table and procedure calls through get and
 * write, while the picture test also calls the fixture directly. Rows written by one test stay for
 * those after it, so the test that counts eight messages in the channel has to run before the one
 * that posts another there.
 */
#include "tst_rest_client_shapes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

using quenli::testing::eq;
using quenli::testing::objectAccept;
using quenli::testing::q;
using quenli::testing::Query;
using quenli::testing::RestFixture;
using quenli::testing::sameJson;

// Qt Test runs this first and skips the tests if a check in it fails, so they can take the
// fixture, the people and both ids as given.
void TestRestClientShapes::initTestCase()
{
    m_fixture = std::make_unique<RestFixture>(RestFixture::Kind::Application);
    QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
    // The service key stands in for a caller here because the per-person tokens can only be made
    // once the auth_id values are known.
    const RestFixture::Reply users = m_fixture->send({ "GET", QStringLiteral("/rest/v1/users"),
        { q("select", "id,auth_id,username") }, {}, m_fixture->serviceKey(), {}, true });
    QCOMPARE(users.status, 200);
    for (const QJsonValue &row : users.json.array()) {
        const QJsonObject user = row.toObject();
        // Two ids are in play: `id` is what filters and request bodies refer to, while auth_id
        // goes only into the token. Swapping them would leave the token naming a different id from
        // the rows.
        m_people.insert(user[u"username"].toString(),
            { user[u"id"].toString(), m_fixture->userToken(user[u"auth_id"].toString()) });
    }
    // Needed because the tests use operator[], which would quietly insert an empty Person for a
    // missing name, and an empty token acts as the anonymous role. With the keys present nothing
    // is inserted, so references to two people can be held side by side.
    QVERIFY(m_people.contains(u"alice"_qs) && m_people.contains(u"bob"_qs) && m_people.contains(u"carol"_qs));
    m_lounge = lookup(QStringLiteral("servers"), QStringLiteral("name"), QStringLiteral("Quenli Lounge"));
    m_general = lookup(QStringLiteral("channels"), QStringLiteral("name"), QStringLiteral("general"));
    // lookup reports failure only as an empty string, so it has to be caught here before the ids
    // are pasted into filters and JSON.
    QVERIFY(!m_lounge.isEmpty() && !m_general.isEmpty());
}

void TestRestClientShapes::cleanupTestCase()
{
    m_fixture.reset();
}

// Asks for a single object, so the value must match exactly one row. With no match or several, the
// reply is an error object without an "id", and the result is an empty string.
QString TestRestClientShapes::lookup(const QString &table, const QString &column, const QString &value)
{
    const RestFixture::Reply reply
        = m_fixture->send({ "GET", QStringLiteral("/rest/v1/") + table, { q("select", "id"), { column, eq(value) } },
            {}, m_fixture->serviceKey(), { { "Accept", objectAccept } }, true });
    return reply.json[u"id"].toString();
}

// With `single` the body is one object, so fields are read straight from reply.json, and a result
// of no rows is a 406. Without it the body is an array, even for one row.
RestFixture::Reply TestRestClientShapes::get(const Person &who, const QString &table, const Query &query, bool single)
{
    RestFixture::Call call { "GET", QStringLiteral("/rest/v1/") + table, query, {}, who.token, {}, true };
    // Reads name their schema in Accept-Profile; requests that change data or call a procedure use
    // Content-Profile, as write does.
    call.headers.append({ QByteArray("Accept-Profile"), QByteArray("public") });
    if (single)
        call.headers.append({ QByteArray("Accept"), objectAccept });
    return m_fixture->send(call);
}

// Also serves procedure calls: the table "rpc/get_user_profile" becomes the path
// /rest/v1/rpc/get_user_profile. An empty `prefer` leaves the header out, and an inserting caller
// that wants its rows back must pass return=representation.
RestFixture::Reply TestRestClientShapes::write(const Person &who, const QByteArray &method, const QString &table,
    const Query &query, const QByteArray &body, const QByteArray &prefer)
{
    RestFixture::Call call { method, QStringLiteral("/rest/v1/") + table, query, body, who.token, {}, true };
    call.headers.append({ QByteArray("Content-Profile"), QByteArray("public") });
    if (!prefer.isEmpty())
        call.headers.append({ QByteArray("Prefer"), prefer });
    return m_fixture->send(call);
}

void TestRestClientShapes::readsProfilesAndPeople()
{
    const Person &alice = m_people[u"alice"_qs];
    const Person &bob = m_people[u"bob"_qs];

    RestFixture::Reply reply = get(alice, QStringLiteral("users"), { q("select", "*"), q("id", eq(alice.id)) }, true);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json[u"username"].toString(), QStringLiteral("alice"));
    QVERIFY(reply.json[u"server_order"].isArray());

    // The list form in.(a,b) promises no order, so only the number of rows is checked.
    reply = get(alice, QStringLiteral("users"),
        { q("select", "id,status,last_seen"), q("id", QStringLiteral("in.(%1,%2)").arg(alice.id, bob.id)) });
    QCOMPARE(reply.json.array().size(), 2);

    // The search sends its pattern quoted; the separators inside stay data.
    reply = get(alice, QStringLiteral("users"),
        { q("select", "id,username,display_name,avatar_path"),
            q("or", R"x((username.ilike."%bo%",display_name.ilike."%bo%"))x"),
            q("id", QStringLiteral("neq.") + alice.id), q("limit", "10") });
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json.array().size(), 1);
    QCOMPARE(reply.json.array().first()[u"username"].toString(), QStringLiteral("bob"));
    // After unescaping, the pattern is %,().":% and holds each character the filter syntax itself
    // uses. Were one of them read as syntax, the request would be refused; an empty list with
    // status 200 shows it was searched for as text.
    reply = get(alice, QStringLiteral("users"), { q("select", "id"), q("or", R"x((username.ilike."%,().\":%"))x") });
    QCOMPARE(reply.status, 200);
    QVERIFY(sameJson(reply.body, "[]"));

    // Either person may have sent the request, so both directions are joined with "or". As a
    // single object is asked for, accepted rows in both directions at once would give an error.
    reply = get(alice, QStringLiteral("friendships"),
        { q("select", "*"), q("status", "eq.accepted"),
            q("or",
                QStringLiteral(
                    "(and(requester_id.eq.%1,addressee_id.eq.%2),and(requester_id.eq.%2,addressee_id.eq.%1))")
                    .arg(alice.id, bob.id)) },
        true);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json[u"status"].toString(), QStringLiteral("accepted"));
}

void TestRestClientShapes::readsServerState()
{
    const Person &bob = m_people[u"bob"_qs];
    const Person &alice = m_people[u"alice"_qs];

    RestFixture::Reply reply
        = get(bob, QStringLiteral("server_members"), { q("select", "*,users(*)"), q("server_id", eq(m_lounge)) });
    QCOMPARE(reply.status, 200);
    // The same three members that get_server_member_count reports in callsProcedures; changing the
    // demo's membership affects both.
    QCOMPARE(reply.json.array().size(), 3);
    for (const QJsonValue &member : reply.json.array())
        QVERIFY(!member[u"users"][u"username"].toString().isEmpty());

    // The !inner join makes the filter on server_members drop role rows of other servers. A plain
    // embed would keep those rows and only empty their embedded object.
    reply = get(bob, QStringLiteral("member_roles"),
        { q("select", "member_id,role_id,server_members!inner(server_id)"),
            q("server_members.server_id", eq(m_lounge)) });
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json.array().size(), 1);
    QCOMPARE(reply.json.array().first()[u"server_members"][u"server_id"].toString(), m_lounge);

    // Two foreign keys lead from server_bans to users, so each embed names its constraint. The
    // alias `banner` gives the second one its own key beside "users".
    reply = get(alice, QStringLiteral("server_bans"),
        { q("select",
              "*,users!server_bans_user_id_fkey(*),banner:users!server_bans_banned_by_fkey(username,display_name)"),
            q("server_id", eq(m_lounge)) });
    QCOMPARE(reply.status, 200);

    reply = get(alice, QStringLiteral("server_invites"),
        { q("select", "*,servers!inner(id,name,icon_url)"), q("code", "eq.QuenDem2") }, true);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json[u"servers"][u"name"].toString(), QStringLiteral("Quenli Lounge"));

    // PostgreSQL puts nulls first in a descending sort, hence nullslast. Only the status is
    // checked: the columns and the relation must resolve, whether or not a row matches.
    reply = get(alice, QStringLiteral("server_extensions"),
        { q("select",
              "id,extension_id,server_id,enabled,update_reason,extensions(id,name,icon_url,description,version,"
              "permissions,webhook_url,bot_display_name)"),
            q("server_id", eq(m_lounge)), q("enabled", "eq.true"), q("order", "created_at.desc.nullslast") });
    QCOMPARE(reply.status, 200);

    // Differs from m_general by case alone: eq compares exactly, so "General" and "general" are
    // two channels.
    const QString voice = lookup(QStringLiteral("channels"), QStringLiteral("name"), QStringLiteral("General"));
    reply = get(alice, QStringLiteral("voice_participants"),
        { q("select", "user_id,muted,deafened,camera_on,screen_sharing,users(username,display_name,avatar_path)"),
            q("channel_id", eq(voice)) });
    QCOMPARE(reply.status, 200);

    // Maybe-single: no row is a PGRST116 the client reads as "none".
    reply = get(alice, QStringLiteral("server_members"),
        { q("select", "id"), q("server_id", eq(m_lounge)),
            q("user_id", eq(QStringLiteral("00000000-0000-4000-8000-000000000000"))) },
        true);
    QCOMPARE(reply.status, 406);
    QCOMPARE(reply.json[u"code"].toString(), QStringLiteral("PGRST116"));
}

void TestRestClientShapes::readsMessagesAndMarketplace()
{
    const Person &carol = m_people[u"carol"_qs];
    // A page before a cursor with microseconds and an explicit offset ("+" must arrive as "+").
    const QString cursor = QDateTime::currentDateTimeUtc().addSecs(60).toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_qs)
        + QStringLiteral("123+00:00");
    RestFixture::Reply reply = get(carol, QStringLiteral("messages"),
        { q("select", "*"), q("channel_id", eq(m_general)), q("created_at", QStringLiteral("lt.") + cursor),
            q("order", "created_at.desc.nullslast"), q("limit", "50") });
    QCOMPARE(reply.status, 200);
    const QJsonArray page = reply.json.array();
    // The demo's #general: welcome, reply, carol's line, alice's run of four and carol's emoji.
    QCOMPARE(page.size(), 8);
    // Comparing as text works for timestamps of one layout and offset. A shorter fraction sorts
    // correctly too, because "+" comes before "." and the digits: 10:00:00+00:00 is less than
    // 10:00:00.5+00:00. Equal neighbours fail the check.
    for (qsizetype i = 1; i < page.size(); ++i)
        QVERIFY(page[i - 1][u"created_at"].toString() > page[i][u"created_at"].toString());

    reply = get(carol, QStringLiteral("messages"),
        { q("select", "*"), q("channel_id", eq(m_general)), q("pinned_at", "not.is.null"),
            q("order", "created_at.desc.nullslast") });
    QCOMPARE(reply.json.array().size(), 1);

    // The embed is chosen by the column submitted_by and returned under "users". The comma inside
    // %di,ce% would split the "or" list if the pattern were not quoted.
    reply = get(carol, QStringLiteral("extensions"),
        { q("select",
              "id,name,description,long_description,version,icon_url,permissions,category,screenshots,"
              "bot_display_name,users:submitted_by(username,display_name)"),
            q("status", "eq.approved"), q("or", R"x((name.ilike."%di,ce%",description.ilike."%di,ce%"))x"),
            q("order", "created_at.desc.nullslast") });
    QCOMPARE(reply.status, 200);
}

// The start script puts the picture's bytes where the gateway reads them, under
// the name the demo's message and object row agree on; a member fetches it as
// the client does, whole and scaled.
void TestRestClientShapes::servesTheDemoPicture()
{
    const Person &carol = m_people[u"carol"_qs];
    RestFixture::Reply reply = get(carol, QStringLiteral("messages"),
        { q("select", "attachments"), q("channel_id", eq(m_general)), q("attachments", "not.is.null") });
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json.array().size(), 1);
    const QJsonArray attachments = reply.json.array().first()[u"attachments"].toArray();
    QCOMPARE(attachments.size(), 1);
    const QJsonObject attachment = attachments.first().toObject();
    QCOMPARE(attachment[u"type"].toString(), QStringLiteral("image"));
    QCOMPARE(attachment[u"filename"].toString(), QStringLiteral("mountains.png"));
    const QString path = attachment[u"path"].toString();
    // The path is built from channel id and then the sender's id, so this also ties the picture to
    // alice although carol reads it.
    QVERIFY2(
        path.startsWith(QStringLiteral("messages/%1/%2/").arg(m_general, m_people[u"alice"_qs].id)), qPrintable(path));

    QFile file(QStringLiteral(QUENLI_SOURCE_DIR "/backend/demo/files/mountains.png"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QImage original = QImage::fromData(bytes);
    QVERIFY(!original.isNull());

    // Signs `body`'s request for the picture, then downloads the signed address.
    const auto fetch = [&](const QByteArray &body) {
        // Signing uses carol's token, but the download below is sent without one and relies on the
        // query of the signed address.
        const RestFixture::Reply signedReply = m_fixture->send(
            { "POST", QStringLiteral("/storage/v1/object/sign/") + path, {}, body, carol.token, {}, true });
        const QString address = signedReply.json[u"signedURL"].toString();
        const qsizetype mark = address.indexOf(u'?');
        // A failed signing is handed back as it is, so the caller's status check reports it.
        // QCOMPARE cannot be used here, since it leaves with a plain return and this lambda
        // returns a Reply.
        if (signedReply.status != 200 || mark < 0)
            return signedReply;
        Query query;
        // Values are decoded because the fixture takes them as plain text; left encoded, they
        // would be encoded a second time.
        for (const auto &[key, value] : QUrlQuery(address.mid(mark + 1)).queryItems(QUrl::FullyDecoded))
            query.append({ key, value });
        return m_fixture->send({ "GET", QStringLiteral("/storage/v1") + address.left(mark), query, {}, {}, {}, true });
    };

    reply = fetch(R"({"expiresIn":60})");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, bytes);
    QCOMPARE(reply.header("content-type"), QByteArray("image/png"));
    // The tag is the MD5 of the whole file as hex inside double quotes, and the quotes are part of
    // the header value.
    QCOMPARE(reply.header("etag"), '"' + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() + '"');

    // The list asks for its pictures 500 wide.
    reply = fetch(R"({"expiresIn":60,"transform":{"width":500,"resize":"contain"}})");
    QCOMPARE(reply.status, 200);
    // Fits the picture into a 500 by 500 box, which means 500 wide only if it is at least as wide
    // as tall: 1000 by 600 gives 500 by 300.
    QCOMPARE(QImage::fromData(reply.body).size(), original.size().scaled(500, 500, Qt::KeepAspectRatio));
}

void TestRestClientShapes::writesAsTheClientDoes()
{
    const Person &alice = m_people[u"alice"_qs];

    // Two channels in one insert come back in the order sent.
    const QByteArray channels = "[{\"server_id\":\"" + m_lounge.toUtf8()
        + "\",\"name\":\"first\",\"type\":\"text\",\"category_id\":null},{\"server_id\":\"" + m_lounge.toUtf8()
        + "\",\"name\":\"second\",\"type\":\"voice\"}]";
    RestFixture::Reply reply
        = write(alice, "POST", QStringLiteral("channels"), { q("select", "*") }, channels, "return=representation");
    QCOMPARE(reply.status, 201);
    QCOMPARE(reply.json.array().size(), 2);
    QCOMPARE(reply.json.array()[0][u"name"].toString(), QStringLiteral("first"));
    QCOMPARE(reply.json.array()[1][u"name"].toString(), QStringLiteral("second"));
    // The second object leaves category_id out while the first sends null, so objects in one
    // insert may differ in their keys.
    QVERIFY(reply.json.array()[1][u"category_id"].isNull());

    // A merging insert without a conflict column, twice: one row.
    const QByteArray lastRead = "{\"user_id\":\"" + alice.id.toUtf8() + "\",\"channel_id\":\"" + m_general.toUtf8()
        + "\",\"last_read_at\":\"2026-06-01T10:00:00.123456+00:00\"}";
    // With no on_conflict the primary key decides what counts as a duplicate. The second round
    // must merge and still answer 201, where a plain insert would fail on the key.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(write(alice, "POST", QStringLiteral("channel_last_read"), {}, lastRead, "resolution=merge-duplicates")
                     .status,
            201);
    reply = get(alice, QStringLiteral("channel_last_read"),
        { q("select", "last_read_at"), q("user_id", eq(alice.id)), q("channel_id", eq(m_general)) });
    QCOMPARE(reply.json.array().size(), 1);

    // A merging insert naming its conflict columns replaces the values.
    const QString everyone = get(alice, QStringLiteral("server_roles"),
        { q("select", "id"), q("server_id", eq(m_lounge)), q("name", "eq.@everyone") }, true)
                                 .json[u"id"]
                                 .toString();
    QVERIFY(!everyone.isEmpty());
    // The rounds differ only in `allow`, so the second hits the same channel and role. The read
    // below must then show 2048: 1 would mean the first value was kept, 2049 that the two were
    // combined.
    for (const char *allow : { "1", "2048" }) {
        const QByteArray body = "{\"channel_id\":\"" + m_general.toUtf8() + "\",\"role_id\":\"" + everyone.toUtf8()
            + "\",\"allow\":" + allow + ",\"deny\":0}";
        QCOMPARE(write(alice, "POST", QStringLiteral("channel_permission_overrides"),
                     { q("on_conflict", "channel_id,role_id") }, body, "resolution=merge-duplicates")
                     .status,
            201);
    }
    reply = get(alice, QStringLiteral("channel_permission_overrides"),
        { q("select", "allow"), q("channel_id", eq(m_general)) });
    QVERIFY2(sameJson(reply.body, R"([{"allow":2048}])"), reply.body.constData());

    // Single-object insert with a missing optional key.
    reply = write(alice, "POST", QStringLiteral("messages"), { q("select", "*") },
        "{\"channel_id\":\"" + m_general.toUtf8() + "\",\"user_id\":\"" + alice.id.toUtf8()
            + "\",\"content\":\"quoted \\\"text\\\", (with) commas: yes\"}",
        "return=representation");
    QCOMPARE(reply.status, 201);
    // The inserted row comes back inside an array, since write never asks for a single object.
    QCOMPARE(reply.json.array().first()[u"content"].toString(), QStringLiteral("quoted \"text\", (with) commas: yes"));
}

void TestRestClientShapes::callsProcedures()
{
    const Person &carol = m_people[u"carol"_qs];
    const Person &alice = m_people[u"alice"_qs];
    RestFixture::Reply reply = write(carol, "POST", QStringLiteral("rpc/get_server_member_count"), {},
        "{\"p_server_id\":\"" + m_lounge.toUtf8() + "\"}", {});
    QCOMPARE(reply.status, 200);
    // A function returning a single value answers with the bare JSON number, not an object or
    // array, so the body is compared as text.
    QCOMPARE(reply.body.trimmed(), QByteArray("3"));

    reply = write(carol, "POST", QStringLiteral("rpc/get_unread_channels"), {},
        "{\"p_user_id\":\"" + carol.id.toUtf8() + "\"}", {});
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.json.isArray());

    reply = write(
        carol, "POST", QStringLiteral("rpc/get_user_profile"), {}, "{\"p_user_id\":\"" + alice.id.toUtf8() + "\"}", {});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json.array().first()[u"username"].toString(), QStringLiteral("alice"));
    // Checks that the key is present, whatever its value, even null.
    QVERIFY(reply.json.array().first().toObject().contains(u"status"));

    // Another user's unread state is refused, not answered.
    reply = write(carol, "POST", QStringLiteral("rpc/get_unread_channels"), {},
        "{\"p_user_id\":\"" + alice.id.toUtf8() + "\"}", {});
    QCOMPARE(reply.status, 403);
    // 42501 is PostgreSQL's code for insufficient privilege.
    QCOMPARE(reply.json[u"code"].toString(), QStringLiteral("42501"));
}

void TestRestClientShapes::refusalsSurfaceAsErrors()
{
    const Person &carol = m_people[u"carol"_qs];
    // A plain member renaming or deleting what is not hers gets an error, not a silent success.
    RestFixture::Reply reply
        = write(carol, "PATCH", QStringLiteral("servers"), { q("id", eq(m_lounge)) }, R"({"name":"Mine now"})", {});
    QCOMPARE(reply.status, 403);
    QCOMPARE(reply.json[u"code"].toString(), QStringLiteral("42501"));
    reply = write(carol, "DELETE", QStringLiteral("channels"), { q("id", eq(m_general)) }, {}, {});
    QCOMPARE(reply.status, 403);
    QCOMPARE(reply.json[u"code"].toString(), QStringLiteral("42501"));

    // The anonymous role is refused with 401.
    reply = write(Person {}, "POST", QStringLiteral("messages"), {},
        "{\"channel_id\":\"" + m_general.toUtf8() + "\",\"content\":\"x\"}", {});
    // The code is the same as for carol above, but the status depends on the caller: 403 with a
    // user's token, 401 without one.
    QCOMPARE(reply.status, 401);
    QCOMPARE(reply.json[u"code"].toString(), QStringLiteral("42501"));

    // Reads the name again to show that the refused PATCH changed nothing. It also shows that
    // carol can see the server, so she was refused a row visible to her.
    reply = get(carol, QStringLiteral("servers"), { q("select", "name"), q("id", eq(m_lounge)) });
    QVERIFY2(sameJson(reply.body, R"([{"name":"Quenli Lounge"}])"), reply.body.constData());
}
