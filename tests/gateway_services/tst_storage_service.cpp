/*
 * Runs the gateway's storage endpoints over HTTP: upload, public and signed download, image
 * rendering, removal and batch signing. initTestCase starts one gateway and signs up two users,
 * and the other tests share them, so stored objects and the moved clock carry over from test to
 * test. Most requests go through upload or the fixture's send and postJson; the last test writes
 * to a bare socket, to send a head without its body. Errors are judged mainly by the statusCode in
 * the JSON body, read by storageCode, as the HTTP status is often a plain 400.
 */
#include "tst_storage_service.h"

#include "support/coro_test.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

using namespace quenli::testing;

namespace {

// Makes a one-colour PNG. Images of different sizes differ in their bytes, which is how the tests
// tell a replacement from the first upload.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Reads the status that storage puts in the body as a string. It can differ from the HTTP status:
// a duplicate upload answers HTTP 400 with "409" here. A body without the field gives an empty
// string, which matches no expected code.
QString storageCode(const Reply &reply)
{
    return reply.json().value(u"statusCode").toString();
}

} // namespace

// QtTest runs this first and skips the other tests if a check here fails, so they can rely on a
// running gateway and two signed-up users.
void TestStorageService::initTestCase()
{
    m_fixture = std::make_unique<GatewayFixture>();
    QString error;
    QVERIFY2(m_fixture->start(&error), qPrintable(error));
    m_owner = m_fixture->signUp(QStringLiteral("owner"));
    m_other = m_fixture->signUp(QStringLiteral("other"));
    QVERIFY(!m_owner.userId.isEmpty() && !m_other.userId.isEmpty());
}

// Posts the bytes as the owner unless a token is given. An empty token means the owner and not an
// anonymous caller, so anonymous uploads pass the anon key. The key goes into the path as it is; a
// caller must percent-encode it first.
Reply TestStorageService::upload(const QString &bucket, const QString &key, const QByteArray &bytes,
    const QByteArray &contentType, bool upsert, const QString &token)
{
    return m_fixture->send("POST", QStringLiteral("/storage/v1/object/%1/%2").arg(bucket, key), bytes,
        token.isEmpty() ? m_owner.accessToken : token,
        { { "Content-Type", contentType }, { "x-upsert", upsert ? "true" : "false" },
            { "cache-control", "max-age=3600" } });
}

void TestStorageService::uploadTwiceNeedsUpsert()
{
    const QString key = m_owner.userId + QStringLiteral("/1700000000000-avatar.png");
    const Reply first = upload(QStringLiteral("avatars"), key, pngOf(8, 8), "image/png", false);
    QCOMPARE(first.status, 200);
    QCOMPARE(first.json().value(u"Key").toString(), QStringLiteral("avatars/") + key);
    QVERIFY(!first.json().value(u"Id").toString().isEmpty());

    // Same key, other bytes, no upsert: refused, with 400 on the wire and 409 in the body.
    const Reply duplicate = upload(QStringLiteral("avatars"), key, pngOf(9, 9), "image/png", false);
    QCOMPARE(duplicate.status, 400);
    QCOMPARE(storageCode(duplicate), QStringLiteral("409"));
    QCOMPARE(duplicate.json().value(u"error").toString(), QStringLiteral("Duplicate"));

    const QByteArray replacement = pngOf(10, 10);
    QCOMPARE(upload(QStringLiteral("avatars"), key, replacement, "image/png", true).status, 200);
    const Reply fetched = m_fixture->send("GET", QStringLiteral("/storage/v1/object/public/avatars/") + key);
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.body, replacement);
    QCOMPARE(fetched.headers.value("content-type"), QByteArray("image/png"));
    QCOMPARE(fetched.headers.value("cache-control"), QByteArray("max-age=3600"));
    // The upsert must update the row that is there; a second row for the name would give 2.
    QCOMPARE(m_fixture->sql(QStringLiteral("select count(*) from storage.objects where name = $1"), { key }),
        QStringLiteral("1"));
}

void TestStorageService::policiesDecideWrites()
{
    // Another user's avatar folder, and anonymous uploads, are refused by the policies.
    const QString foreign = m_owner.userId + QStringLiteral("/intruder.png");
    // Upsert is on, so a refusal cannot be put down to a duplicate.
    const Reply refused
        = upload(QStringLiteral("avatars"), foreign, pngOf(4, 4), "image/png", true, m_other.accessToken);
    QCOMPARE(refused.status, 400);
    QCOMPARE(storageCode(refused), QStringLiteral("403"));
    QVERIFY(refused.json().value(u"message").toString().contains(u"policy"));
    QCOMPARE(
        storageCode(upload(QStringLiteral("avatars"), foreign, pngOf(4, 4), "image/png", true, m_fixture->anonKey())),
        QStringLiteral("403"));
    // The owner's own folder, so it is the content type that the bucket refuses.
    QCOMPARE(storageCode(upload(
                 QStringLiteral("avatars"), m_owner.userId + QStringLiteral("/a.txt"), "text", "text/plain", true)),
        QStringLiteral("415"));
    QCOMPARE(
        storageCode(upload(QStringLiteral("nope"), m_owner.userId + QStringLiteral("/a.png"), "x", "image/png", true)),
        QStringLiteral("404"));
    // A refused upload must leave no row behind, neither from the other user nor from the
    // anonymous caller.
    QCOMPARE(m_fixture->sql(QStringLiteral("select count(*) from storage.objects where name = $1"), { foreign }),
        QStringLiteral("0"));
}

void TestStorageService::signedUrlDownloadsAndExpires()
{
    const QString key = QStringLiteral("dm/%1/1700-notes one.txt").arg(m_owner.userId);
    const QString encodedKey = QStringLiteral("dm/%1/1700-notes%20one.txt").arg(m_owner.userId);
    QCOMPARE(upload(QStringLiteral("messages"), encodedKey, "private words", "text/plain", false).status, 200);

    // A private bucket has no public address.
    QCOMPARE(storageCode(m_fixture->send("GET", QStringLiteral("/storage/v1/object/public/messages/") + encodedKey)),
        QStringLiteral("404"));

    const Reply signedReply = m_fixture->postJson(QStringLiteral("/storage/v1/object/sign/messages/") + encodedKey,
        { { QStringLiteral("expiresIn"), 60 } }, m_owner.accessToken);
    QCOMPARE(signedReply.status, 200);
    const QString signedUrl = signedReply.json().value(u"signedURL").toString();
    // The address is relative to /storage/v1, which the requests below put in front, and the key
    // in it stays percent-encoded.
    QVERIFY2(signedUrl.startsWith(QStringLiteral("/object/sign/messages/") + encodedKey + QStringLiteral("?token=")),
        qPrintable(signedUrl));

    // The address alone is the grant: no key, no bearer.
    const Reply download = m_fixture->send(
        "GET", QStringLiteral("/storage/v1") + signedUrl, {}, {}, { { "apikey", "" }, { "Authorization", "" } });
    QCOMPARE(download.status, 200);
    QCOMPARE(download.body, QByteArray("private words"));

    // The address was signed for 60 seconds, so 61 puts it just past its end without a real wait.
    // The clock is not set back here, so later tests run on the moved time.
    m_fixture->clock.advance(std::chrono::seconds(61));
    const Reply expired = m_fixture->send("GET", QStringLiteral("/storage/v1") + signedUrl);
    QCOMPARE(expired.status, 400);
    QCOMPARE(expired.json().value(u"message").toString(), QStringLiteral("The provided token has expired."));
    Q_UNUSED(key);
}

void TestStorageService::signedUrlIsBoundToItsObject()
{
    const QString mine = QStringLiteral("dm/%1/a.txt").arg(m_owner.userId);
    const QString theirs = QStringLiteral("dm/%1/b.txt").arg(m_other.userId);
    QCOMPARE(upload(QStringLiteral("messages"), mine, "a", "text/plain", false).status, 200);
    // Stored with the other user's token, since dm/<other id>/ is that user's folder; the owner
    // then tries to sign it.
    QCOMPARE(upload(QStringLiteral("messages"), theirs, "b", "text/plain", false, m_other.accessToken).status, 200);

    // Who may not read an object may not sign it.
    const Reply notMine = m_fixture->postJson(QStringLiteral("/storage/v1/object/sign/messages/") + theirs,
        { { QStringLiteral("expiresIn"), 60 } }, m_owner.accessToken);
    // The answer is "not found" rather than "forbidden".
    QCOMPARE(storageCode(notMine), QStringLiteral("404"));

    const QString signedUrl = m_fixture
                                  ->postJson(QStringLiteral("/storage/v1/object/sign/messages/") + mine,
                                      { { QStringLiteral("expiresIn"), 60 } }, m_owner.accessToken)
                                  .json()
                                  .value(u"signedURL")
                                  .toString();
    // Takes all that follows "?token=", so the token can be put on another address.
    const QString token = signedUrl.section(QStringLiteral("?token="), 1);
    // The token is genuine and still in time, but was issued for a.txt; on the address of b.txt
    // its signature must not count.
    const Reply swapped
        = m_fixture->send("GET", QStringLiteral("/storage/v1/object/sign/messages/%1?token=%2").arg(theirs, token));
    QCOMPARE(swapped.status, 400);
    QCOMPARE(swapped.json().value(u"code").toString(), QStringLiteral("InvalidSignature"));
    // Nor does a signed-address token open the REST or user endpoints.
    QCOMPARE(m_fixture->send("GET", QStringLiteral("/auth/v1/user"), {}, token).status, 403);
}

void TestStorageService::transformsGiveTheRequestedSize()
{
    const QString avatar = m_owner.userId + QStringLiteral("/wide.png");
    QCOMPARE(upload(QStringLiteral("avatars"), avatar, pngOf(400, 200), "image/png", true).status, 200);
    const Reply rendered = m_fixture->send("GET",
        QStringLiteral("/storage/v1/render/image/public/avatars/%1?width=64&height=64&resize=cover").arg(avatar));
    QCOMPARE(rendered.status, 200);
    // Cover fills the box and crops the rest: 400x200 scales by 0.32 to 128x64, then loses half
    // its width to give 64x64.
    QCOMPARE(QImage::fromData(rendered.body).size(), QSize(64, 64));

    const QString attachment = QStringLiteral("dm/%1/photo.png").arg(m_owner.userId);
    QCOMPARE(upload(QStringLiteral("messages"), attachment, pngOf(1000, 600), "image/png", false).status, 200);
    // The transform is part of what gets signed, so the address leads to the render endpoint and
    // the later GET adds no size of its own.
    const Reply signedReply = m_fixture->postJson(QStringLiteral("/storage/v1/object/sign/messages/") + attachment,
        { { QStringLiteral("expiresIn"), 3600 },
            { QStringLiteral("transform"),
                QJsonObject {
                    { QStringLiteral("width"), 500 }, { QStringLiteral("resize"), QStringLiteral("contain") } } } },
        m_owner.accessToken);
    const QString signedUrl = signedReply.json().value(u"signedURL").toString();
    QVERIFY2(signedUrl.startsWith(u"/render/image/sign/messages/"), qPrintable(signedUrl));
    const Reply preview = m_fixture->send("GET", QStringLiteral("/storage/v1") + signedUrl);
    QCOMPARE(preview.status, 200);
    // Only a width was asked for, so the height follows the source: 600 * 500 / 1000 = 300.
    QCOMPARE(QImage::fromData(preview.body).size(), QSize(500, 300));
}

// Each path tries to leave its folder or bucket once decoded. {me} stands for the owner's id,
// which is known only when the test runs, so the uploads start from a folder the owner may write
// to, save for the absolute key and the foreign bucket.
void TestStorageService::escapingKeysAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("encoded parent") << QStringLiteral("/object/avatars/{me}/..%2F..%2Fmessages%2Fx.png");
    QTest::newRow("encoded dots") << QStringLiteral("/object/avatars/{me}/%2E%2E/%2E%2E/x.png");
    QTest::newRow("backslash") << QStringLiteral("/object/avatars/{me}/..%5C..%5Cx.png");
    QTest::newRow("nul") << QStringLiteral("/object/avatars/{me}/x%00.png");
    QTest::newRow("absolute") << QStringLiteral("/object/avatars/%2Fetc%2Fpasswd");
    // Here the escape sits in the bucket segment, not in the key.
    QTest::newRow("bucket escape") << QStringLiteral("/object/..%2Fmessages/{me}/x.png");
}

void TestStorageService::escapingKeysAreRefused()
{
    QFETCH(QString, path);
    const Reply reply = m_fixture->send("POST",
        QStringLiteral("/storage/v1") + QString(path).replace(QStringLiteral("{me}"), m_owner.userId), pngOf(2, 2),
        m_owner.accessToken, { { "Content-Type", "image/png" } });
    QCOMPARE(reply.status, 400);
    // Either code will do, as a bad path may be refused as malformed or as naming nothing; the
    // HTTP status is 400 in both cases.
    QVERIFY2(storageCode(reply) == u"400" || storageCode(reply) == u"404", reply.body.constData());
    // Counts over the whole table, so a key stored under a cleaned-up name would show as well.
    // This holds only while no earlier test stores a PNG with an x in its name; the user ids and
    // names such as wide.png and photo.png have none.
    QCOMPARE(m_fixture->sql(QStringLiteral(
                 "select count(*) from storage.objects where name like '%x%.png' or name like '%passwd'")),
        QStringLiteral("0"));
}

void TestStorageService::removeByPrefixes()
{
    const QString a = m_owner.userId + QStringLiteral("/old-1.png");
    const QString b = m_owner.userId + QStringLiteral("/old-2.png");
    const QString theirs = m_other.userId + QStringLiteral("/keep.png");
    QCOMPARE(upload(QStringLiteral("avatars"), a, pngOf(2, 2), "image/png", true).status, 200);
    QCOMPARE(upload(QStringLiteral("avatars"), b, pngOf(2, 2), "image/png", true).status, 200);
    QCOMPARE(
        upload(QStringLiteral("avatars"), theirs, pngOf(2, 2), "image/png", true, m_other.accessToken).status, 200);

    // One request mixes an own object, another user's and one that does not exist, to show that
    // the last two do not fail the first.
    const QJsonObject body { { QStringLiteral("prefixes"),
        QJsonArray { a, theirs, m_owner.userId + QStringLiteral("/missing.png") } } };
    const Reply removed = m_fixture->send(
        "DELETE", QStringLiteral("/storage/v1/object/avatars"), QJsonDocument(body).toJson(), m_owner.accessToken);
    QCOMPARE(removed.status, 200);
    QCOMPARE(removed.array().size(), 1); // absent and foreign names are just not in the list
    QCOMPARE(removed.array().at(0).toObject().value(u"name").toString(), a);
    QCOMPARE(storageCode(m_fixture->send("GET", QStringLiteral("/storage/v1/object/public/avatars/") + a)),
        QStringLiteral("404"));
    // The second own object was not in the request and the other user's was not the caller's to
    // remove, so both are still served.
    QCOMPARE(m_fixture->send("GET", QStringLiteral("/storage/v1/object/public/avatars/") + b).status, 200);
    QCOMPARE(m_fixture->send("GET", QStringLiteral("/storage/v1/object/public/avatars/") + theirs).status, 200);
}

void TestStorageService::signsABatchOfPaths()
{
    const QString mine = QStringLiteral("dm/%1/batch.txt").arg(m_owner.userId);
    QCOMPARE(upload(QStringLiteral("messages"), mine, "batch", "text/plain", true).status, 200);
    // Posts to the bucket's address without a key; the objects are named in the body instead.
    auto signMany = [&](const QJsonArray &paths) {
        return m_fixture->postJson(QStringLiteral("/storage/v1/object/sign/messages"),
            { { QStringLiteral("expiresIn"), 60 }, { QStringLiteral("paths"), paths } }, m_owner.accessToken);
    };
    // One path alone is the case that once read freed memory.
    const Reply one = signMany({ mine });
    QCOMPARE(one.status, 200);
    QCOMPARE(one.array().size(), 1);
    const QString signedUrl = one.array().at(0).toObject().value(u"signedURL").toString();
    QCOMPARE(m_fixture->send("GET", QStringLiteral("/storage/v1") + signedUrl).body, QByteArray("batch"));

    const Reply mixed
        = signMany({ mine, QStringLiteral("dm/%1/missing.txt").arg(m_owner.userId), QStringLiteral("../x") });
    // One entry per path, in the order asked, so a caller can match them by index even when some
    // fail.
    QCOMPARE(mixed.array().size(), 3);
    // isNull is false for a field that is absent, so these checks need error and signedURL to be
    // present and null.
    QVERIFY(mixed.array().at(0).toObject().value(u"error").isNull());
    QVERIFY(mixed.array().at(1).toObject().value(u"signedURL").isNull());
    QVERIFY(mixed.array().at(2).toObject().value(u"signedURL").isNull());
}

void TestStorageService::multipartFormUploads()
{
    // What a browser client sends for a Blob: the file part, then the cache setting as a field.
    const QByteArray image = pngOf(12, 6);
    const QByteArray boundary = "----formboundary7MA4YWxkTrZu0gW";
    // Builds the body by hand: a file part with an empty field name, then a cacheControl field,
    // then the closing boundary. Part headers end with a blank line, and the line break before a
    // boundary belongs to the boundary, not to the image.
    auto form = [&](const QByteArray &bytes, const QByteArray &cacheControl) {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
            + "Content-Type: image/png\r\n\r\n" + bytes + "\r\n--" + boundary
            + "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n" + cacheControl + "\r\n--" + boundary
            + "--\r\n";
    };
    const QByteArray contentType = "multipart/form-data; boundary=" + boundary;
    const QString key = m_owner.userId + QStringLiteral("/form.png");
    // Sends no cache-control header, so the cache time can only come from the form. The content
    // type names the boundary, without which the parts cannot be found.
    auto send = [&](const QByteArray &body, const QByteArray &upsert) {
        return m_fixture->send("POST", QStringLiteral("/storage/v1/object/avatars/") + key, body, m_owner.accessToken,
            { { "Content-Type", contentType }, { "x-upsert", upsert } });
    };
    QCOMPARE(send(form(image, "120"), "false").status, 200);
    const Reply fetched = m_fixture->send("GET", QStringLiteral("/storage/v1/object/public/avatars/") + key);
    // What is stored is the file part alone, without the form around it.
    QCOMPARE(fetched.body, image);
    QCOMPARE(fetched.headers.value("content-type"), QByteArray("image/png"));
    // The field holds a bare number of seconds, 120, which is served as max-age=120.
    QCOMPARE(fetched.headers.value("cache-control"), QByteArray("max-age=120"));

    // Upsert still comes from the header.
    QCOMPARE(storageCode(send(form(pngOf(3, 3), "120"), "false")), QStringLiteral("409"));
    const QByteArray replacement = pngOf(5, 5);
    QCOMPARE(send(form(replacement, "60"), "true").status, 200);
    QCOMPARE(m_fixture->send("GET", QStringLiteral("/storage/v1/object/public/avatars/") + key).body, replacement);

    // A form cut short stores nothing.
    const Reply broken = send(form(image, "120").left(80), "true");
    QCOMPARE(broken.status, 400);
    QCOMPARE(storageCode(broken), QStringLiteral("400"));
    // Still the 5x5 image from the last complete form.
    QCOMPARE(m_fixture->send("GET", QStringLiteral("/storage/v1/object/public/avatars/") + key).body, replacement);
}

void TestStorageService::hugeSourcesAreNotRendered()
{
    // 25 megapixels: over the bound, so refused before a pixel is decoded.
    const QString avatar = m_owner.userId + QStringLiteral("/huge.png");
    QCOMPARE(upload(QStringLiteral("avatars"), avatar, pngOf(5000, 5000), "image/png", true).status, 200);
    // The target is only 64x64, so it is the size of the source that counts.
    const Reply refused = m_fixture->send(
        "GET", QStringLiteral("/storage/v1/render/image/public/avatars/%1?width=64&height=64").arg(avatar));
    QCOMPARE(refused.status, 400);
    QCOMPARE(storageCode(refused), QStringLiteral("422"));
    QVERIFY2(refused.json().value(u"message").toString().contains(u"megapixels"), refused.body.constData());
    // The object itself is still served as it is.
    QCOMPARE(m_fixture->send("GET", QStringLiteral("/storage/v1/object/public/avatars/") + avatar).status, 200);
}

// The status column is the one expected in the JSON body. Values must have exactly the column's
// type, hence the qint64 lengths beside int statuses; QtTest turns the string literals into
// QString.
void TestStorageService::uploadsAreRefusedOnTheirHead_data()
{
    QTest::addColumn<QString>("path"); // {me}, {other}: the owner's and the other user's ids
    QTest::addColumn<QString>("token"); // anon, owner, bad
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("status");
    const qint64 fourMb = 4 * 1024 * 1024;
    const qint64 sixtyMb = 60 * 1024 * 1024;
    QTest::newRow("anonymous") << "/storage/v1/object/avatars/{me}/big.png"
                               << "anon" << fourMb << 403;
    QTest::newRow("into another user's folder") << "/storage/v1/object/avatars/{other}/big.png"
                                                << "owner" << fourMb << 403;
    // This row and the next announce 60 MB, which alone would give 413 as in the last row.
    // Expecting 403 and 404 fixes the order: the token and the bucket are judged before the size.
    QTest::newRow("a bad token") << "/storage/v1/object/avatars/{me}/big.png"
                                 << "bad" << sixtyMb << 403;
    QTest::newRow("no such bucket") << "/storage/v1/object/nothing-here/{me}/big.png"
                                    << "owner" << sixtyMb << 404;
    QTest::newRow("over the bucket's size") << "/storage/v1/object/avatars/{me}/big.png"
                                            << "owner" << sixtyMb << 413;
}

// A body announced and none sent: the refusal comes on the head alone, so
// the gateway never holds a body it will not take.
void TestStorageService::uploadsAreRefusedOnTheirHead()
{
    QFETCH(QString, path);
    QFETCH(QString, token);
    QFETCH(qint64, length);
    path.replace(QStringLiteral("{me}"), m_owner.userId).replace(QStringLiteral("{other}"), m_other.userId);
    const QString bearer = token == u"anon" ? m_fixture->anonKey()
        : token == u"owner"                 ? m_owner.accessToken
                                            : QStringLiteral("not.a.token");
    // A bare socket can announce a Content-Length and then send nothing, which an ordinary HTTP
    // client would not do.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_fixture->url().port()));
    QVERIFY(socket.waitForConnected(5000));
    socket.write("POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + m_fixture->anonKey().toUtf8()
        + "\r\nAuthorization: Bearer " + bearer.toUtf8()
        + "\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n");
    QByteArray answer;
    // The answer may come in pieces, so they are gathered until the head is complete and the last
    // byte closes the JSON object. A gateway that waited for the body would run into the
    // ten-second limit.
    QVERIFY2(waitUntil(
                 [&] {
                     answer += socket.readAll();
                     return answer.contains("\r\n\r\n") && answer.endsWith('}');
                 },
                 10000),
        "no answer before the body");
    // Storage gives its own status in the body, as the hosted service does.
    const QJsonObject error = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
    QTEST(error.value(u"statusCode").toString().toInt(), "status");
    // The connection cannot be used again: the announced body was never read, and its bytes would
    // be taken for the next request.
    QVERIFY(answer.contains("Connection: close"));
    // The gateway has to close its end as well as announce it; the test never closes the socket
    // itself.
    QVERIFY(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
}
