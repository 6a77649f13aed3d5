/*
 * Checks how attachment paths become addresses: which ones need a signing request, how long a
 * result is kept, and what a failure leaves behind. Each test builds its own gated client and
 * resolver, starts a lookup, waits until its request has been sent, and only then answers it by
 * index. Time moves only when the test advances the manual clock, so expiry can be checked to the
 * second.
 */
#include "tst_attachment_urls.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "holder_fixture.h"
#include "providers/attachment_urls.h"

#include <QCoroFuture>
#include <QSignalSpy>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using providers::AttachmentUrls;

namespace {

// Wraps the future in a task that runTask can drive. A failure stored in the future is thrown
// again here, which is what the exception checks rely on.
QCoro::Task<QString> awaited(QFuture<QString> future)
{
    co_return co_await future;
}

// The address in the reply is relative to the storage root; the resolver has to put the host and
// /storage/v1 in front of it.
QByteArray signedAnswer(const QString &token)
{
    return QStringLiteral(R"({"signedURL":"/object/sign/messages/c1/u1/1-a.png?token=%1"})").arg(token).toUtf8();
}

const QString kPath = QStringLiteral("messages/c1/u1/1-a.png");

} // namespace

void TestAttachmentUrls::concurrentCallersShareOneSigningRequest()
{
    GatedClient backend;
    core::ErrorZone zone;
    AttachmentUrls urls(backend.client, backend.clock, zone);
    auto first = urls.resolveAttachmentUrl(kPath, 500);
    auto second = urls.resolveAttachmentUrl(kPath, 500);
    // The full-size address is a key of its own.
    auto full = urls.resolveAttachmentUrl(kPath);
    // Three calls lead to two requests: the two calls for width 500 share one, and the call
    // without a width has its own.
    QVERIFY(backend.transport.waitForRequests(2));
    QCOMPARE(backend.transport.count(), 2);
    QVERIFY(backend.transport.target(0).startsWith(QStringLiteral("/storage/v1/object/sign/messages/c1/u1/1-a.png")));
    const QJsonObject body = QJsonDocument::fromJson(backend.transport.request(0).body).object();
    // An hour in seconds. The expiry tests below build on this number.
    QCOMPARE(body.value(QLatin1String("expiresIn")).toInt(), 3600);
    QCOMPARE(body.value(QLatin1String("transform")).toObject().value(QLatin1String("width")).toInt(), 500);
    QCOMPARE(body.value(QLatin1String("transform")).toObject().value(QLatin1String("resize")).toString(),
        QStringLiteral("contain"));
    QVERIFY(!QJsonDocument::fromJson(backend.transport.request(1).body).object().contains(QLatin1String("transform")));

    // An address still being signed must not be reported as known.
    QVERIFY(!urls.known(kPath, 500));
    backend.transport.answerJson(0, signedAnswer(QStringLiteral("w500")));
    backend.transport.answerJson(1, signedAnswer(QStringLiteral("full")));
    const QString url = runTask(awaited(first));
    QCOMPARE(runTask(awaited(second)), url);
    QCOMPARE(url, QStringLiteral("https://abcd.example.co/storage/v1/object/sign/messages/c1/u1/1-a.png?token=w500"));
    QVERIFY(runTask(awaited(full)).endsWith(QStringLiteral("token=full")));
    QCOMPARE(urls.known(kPath, 500), url);
    // Counted again at the end, in case a late duplicate was sent after the first check.
    QCOMPARE(backend.transport.count(), 2);
}

// A signature lasts 3600 seconds but is given up 300 seconds early, so an address handed out just
// before that still has time to be used. It is therefore kept at 3299 seconds and gone at 3300.
void TestAttachmentUrls::signedAddressesAreKeptUntilShortlyBeforeTheyExpire()
{
    GatedClient backend;
    core::ErrorZone zone;
    AttachmentUrls urls(backend.client, backend.clock, zone);
    auto first = urls.resolveAttachmentUrl(kPath, 500);
    QVERIFY(backend.transport.waitForRequests(1));
    backend.transport.answerJson(0, signedAnswer(QStringLiteral("one")));
    runTask(awaited(first));

    backend.clock.advance(std::chrono::seconds(3299));
    QVERIFY(runTask(awaited(urls.resolveAttachmentUrl(kPath, 500))).endsWith(QStringLiteral("token=one")));
    QCOMPARE(backend.transport.count(), 1);

    // Total 3300 seconds: the entry stops being known and the next call has to sign again.
    backend.clock.advance(std::chrono::seconds(1));
    QVERIFY(!urls.known(kPath, 500));
    auto renewed = urls.resolveAttachmentUrl(kPath, 500);
    QVERIFY(backend.transport.waitForRequests(2));
    backend.transport.answerJson(1, signedAnswer(QStringLiteral("two")));
    QVERIFY(runTask(awaited(renewed)).endsWith(QStringLiteral("token=two")));
}

void TestAttachmentUrls::publicBucketsNeedNoRequest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("avatars") << "avatars/u1/me.png"
                             << "https://abcd.example.co/storage/v1/render/image/public/avatars/u1/me.png?width=500&"
                                "resize=contain";
    QTest::newRow("server icons") << "server-icons/s1/icon.jpg"
                                  << "https://abcd.example.co/storage/v1/render/image/public/server-icons/s1/"
                                     "icon.jpg?width=500&resize=contain";
}

// Addresses in these buckets are put together locally, so the lookup completes although the gated
// transport is never answered.
void TestAttachmentUrls::publicBucketsNeedNoRequest()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    GatedClient backend;
    core::ErrorZone zone;
    AttachmentUrls urls(backend.client, backend.clock, zone);
    QCOMPARE(runTask(awaited(urls.resolveAttachmentUrl(path, 500))), expected);
    QCOMPARE(backend.transport.count(), 0);
    // Kept for a day.
    backend.clock.advance(std::chrono::seconds(86399));
    QCOMPARE(urls.known(path, 500), expected);
    // 86400 seconds in total, the first moment at which the entry no longer counts.
    backend.clock.advance(std::chrono::seconds(1));
    QVERIFY(!urls.known(path, 500));
}

void TestAttachmentUrls::aMissingObjectFailsAndIsAskedAgain()
{
    GatedClient backend;
    core::ErrorZone zone;
    AttachmentUrls urls(backend.client, backend.clock, zone);
    QSignalSpy settled(&urls, &AttachmentUrls::settled);
    auto missing = urls.resolveAttachmentUrl(kPath, 500);
    QVERIFY(backend.transport.waitForRequests(1));
    // The HTTP status is 400 while the body says 404; either way the caller must see a storage
    // error.
    backend.transport.answer(0, 400, R"({"statusCode":"404","error":"not_found","message":"Object not found"})");
    QVERIFY_THROWS_EXCEPTION(core::StorageError, runTask(awaited(missing)));
    // The signal is sent for a failure too, so whoever waits for the address learns that the wait
    // is over.
    QCOMPARE(settled.size(), 1);
    QVERIFY(!urls.known(kPath, 500));

    // The failure was not kept, so the same key leads to a second request, which may succeed.
    auto again = urls.resolveAttachmentUrl(kPath, 500);
    QVERIFY(backend.transport.waitForRequests(2));
    backend.transport.answerJson(1, signedAnswer(QStringLiteral("late")));
    QVERIFY(runTask(awaited(again)).endsWith(QStringLiteral("token=late")));

    // A path without an object fails without asking storage.
    QVERIFY_THROWS_EXCEPTION(
        core::StorageError, runTask(awaited(urls.resolveAttachmentUrl(QStringLiteral("messages")))));
    // Still two: a path with only a bucket name is turned down before any request.
    QCOMPARE(backend.transport.count(), 2);
}

// Two requests for one key are open at once, and the older one fails after the newer one has
// succeeded. Cleaning up by key alone would throw away the good address.
void TestAttachmentUrls::aLateFailureLeavesTheNewerEntry()
{
    GatedClient backend;
    core::ErrorZone zone;
    AttachmentUrls urls(backend.client, backend.clock, zone);
    auto stale = urls.resolveAttachmentUrl(kPath, 500);
    QVERIFY(backend.transport.waitForRequests(1));
    // The first request hangs past the entry's expiry; the key is asked anew.
    backend.clock.advance(std::chrono::seconds(3300));
    auto fresh = urls.resolveAttachmentUrl(kPath, 500);
    QVERIFY(backend.transport.waitForRequests(2));
    backend.transport.answerJson(1, signedAnswer(QStringLiteral("fresh")));
    runTask(awaited(fresh));
    // Failed only after the newer answer has been stored; in the opposite order there would be
    // nothing to lose.
    backend.transport.fail(0);
    QVERIFY_THROWS_EXCEPTION(core::NetworkError, runTask(awaited(stale)));

    QVERIFY(urls.known(kPath, 500).value_or(QString()).endsWith(QStringLiteral("token=fresh")));
    // Served from the kept entry, so the request count below stays at two.
    QVERIFY(runTask(awaited(urls.resolveAttachmentUrl(kPath, 500))).endsWith(QStringLiteral("token=fresh")));
    QCOMPARE(backend.transport.count(), 2);
}
