/*
 * Runs object storage calls against a live backend: replacing, signing, downloading and removing
 * one object, then the refusal of a second upload, then public and resized addresses. Bucket calls
 * go through one shared client, while downloads use a bare network manager, so an address has to
 * work without any header from that client. Each test builds its own path and removes its object
 * before it ends.
 */
#include "tst_backend_storage.h"

#include "backend_fixture.h"
#include "core/errors.h"
#include "supabase/storage_client.h"
#include "support/text.h"

#include <QCoroNetworkReply>

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::supabase;
using namespace quenli::testing;

namespace {

struct Download {
    int status = 0;
    QByteArray body;
};

// The address is taken by value, so the coroutine frame keeps its own copy while the request is in
// flight.
QCoro::Task<Download> fetch(QString address)
{
    QNetworkAccessManager manager;
    // The address arrives already percent-encoded; parsing it as encoded keeps an escaped "#" or
    // "?" inside the path.
    QNetworkRequest request { QUrl::fromEncoded(address.toUtf8()) };
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    co_await reply.get();
    // Without an HTTP answer the attribute is an invalid variant, which converts to status 0, so a
    // status check fails clearly.
    co_return Download { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
}

StorageBucket bucket(const QString &name)
{
    // Built on the first call and reused by later ones, so the tests share one client.
    static BackendClient service(true);
    return service.client.storage().from(name);
}

} // namespace

void TestBackendStorage::uploadTwiceSignDownloadRemove()
{
    // A key with spaces, "#", "?", "+" and non-ASCII in its segments.
    const QString path = unique(s(u"c-1")) + s(u"/u-1/1700-café menu #2?+.txt");
    // The last field allows replacing, which the second upload to the same path depends on.
    const UploadOptions options { s(u"text/plain"), s(u"3600"), true };
    const UploadResult first = runTask(bucket(s(u"messages")).upload(path, "first", options));
    QCOMPARE(first.path, path);
    runTask(bucket(s(u"messages")).upload(path, "second", options));

    const QString address = runTask(bucket(s(u"messages")).createSignedUrl(path, 3600));
    QVERIFY(address.startsWith(backend().url().toString()));
    const Download download = runTask(fetch(address));
    QCOMPARE(download.status, 200);
    // The later body proves that the second upload replaced the first.
    QCOMPARE(download.body, QByteArray("second"));

    // Two paths are asked for but one exists: the answer lists just the removed object, and the
    // missing one raises no error.
    const QJsonArray removed = runTask(bucket(s(u"messages")).remove({ path, s(u"no/such/object") }));
    QCOMPARE(removed.size(), 1);
    try {
        runTask(bucket(s(u"messages")).createSignedUrl(path, 3600));
        QFAIL("a removed object has no address");
    } catch (const core::StorageError &e) {
        QCOMPARE(e.status(), 404);
    }
}

void TestBackendStorage::duplicateWithoutUpsertFails()
{
    const QString path = unique(s(u"dup")) + s(u"/a.txt");
    runTask(bucket(s(u"messages")).upload(path, "one", UploadOptions { s(u"text/plain"), s(u"3600"), false }));
    try {
        runTask(bucket(s(u"messages")).upload(path, "two", UploadOptions { s(u"text/plain"), s(u"3600"), false }));
        QFAIL("an existing object must not be replaced without upsert");
    } catch (const core::StorageError &e) {
        QCOMPARE(e.status(), 409);
    }
    runTask(bucket(s(u"messages")).remove({ path }));
}

void TestBackendStorage::publicAddressServesTheObject()
{
    const QString path = unique(s(u"u")) + s(u"/17-avatar.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    runTask(bucket(s(u"avatars")).upload(path, png, UploadOptions { s(u"image/png"), s(u"3600"), true }));
    const Download plain = runTask(fetch(bucket(s(u"avatars")).publicUrl(path)));
    QCOMPARE(plain.status, 200);
    // The PNG was encoded in memory, so the served bytes can be compared exactly with what was
    // sent.
    QCOMPARE(plain.body, png);
    const Download square
        = runTask(fetch(bucket(s(u"avatars")).publicUrl(path, ImageTransform { 4, 4, s(u"cover"), 0, {} })));
    // For the 4 by 4 variant the status alone is checked, as its bytes depend on the server's
    // image encoder.
    QCOMPARE(square.status, 200);
    runTask(bucket(s(u"avatars")).remove({ path }));
}
