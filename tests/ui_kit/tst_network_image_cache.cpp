/*
 * Checks that NetworkImageCache fetches an address once, keeps the picture in memory and on disk
 * and forgets it on evict, and that an avatar paints the picture it gets. The tests that build a
 * cache wire up the same parts: a temporary folder for the disk copy, an ErrorZone, and a
 * CountingFetch that plays the network and counts what was asked. These are declared before the
 * cache so that they outlive it. image() answers at once and may start a fetch, while load() is
 * awaited to its end through runTask.
 */
#include "tst_network_image_cache.h"

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/error_zone.h"
#include "core/errors.h"
#include "core/preferences.h"
#include "support/coro_test.h"
#include "support/png.h"
#include "ui/kit/avatar.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/kit/image_format.h"
#include "ui/kit/network_image_cache.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quenli;
using ui::kit::NetworkImageCache;

namespace {

// The default of 8 by 6 is what the size checks expect; its sides differ, so a swapped width and
// height would show.
QByteArray pngBytes(QColor colour, QSize size = { 8, 6 })
{
    return testing::encodedPng(size, colour);
}

// Encodes an 8 by 6 picture with Qt's own writers. Where Qt has no writer for the format, save()
// fails and the array stays empty, so the webp row further down needs Qt's webp image plugin at
// run time.
QByteArray encoded(const char *format)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

/// Answers every address a turn later with the `bytes` of the moment it was
/// asked, and counts the asks.
struct CountingFetch {
    // While this is empty every fetch fails, so a CountingFetch left as constructed acts like a
    // network that is down.
    QByteArray bytes;
    // Grows when a fetch starts, not when it ends, so failed and abandoned fetches count as well.
    QList<QUrl> asked;

    // The returned function captures this, so the CountingFetch must stay alive and in place for
    // as long as a cache may call it.
    ui::kit::ImageFetch fetch()
    {
        return [this](QUrl url) -> QCoro::Task<QByteArray> {
            asked.append(url);
            // The copy belongs to the coroutine, so a test may change bytes while a fetch is under
            // way without altering its answer.
            const QByteArray answer = bytes;
            // Even a wait of zero suspends until the event loop turns, so a caller first sees the
            // address as loading and only later gets the picture or the exception.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (answer.isEmpty())
                throw core::PlainError(QStringLiteral("404"));
            co_return answer;
        };
    }
};

} // namespace

void TestNetworkImageCache::oneFetchPerAddressThenFromMemory()
{
    QTemporaryDir folder;
    core::ErrorZone zone;
    CountingFetch network;
    network.bytes = pngBytes(Qt::red);
    NetworkImageCache cache(network.fetch(), folder.path(), zone);
    const QUrl url(QStringLiteral("http://127.0.0.1:9/storage/v1/object/public/avatars/a.png"));
    QSignalSpy ready(&cache, &NetworkImageCache::imageReady);

    // Two rows paint the same address before it has arrived.
    QVERIFY(cache.image(url).isNull());
    // This call finds the first one's fetch under way and joins it; a second fetch would raise the
    // count below to 2.
    QVERIFY(cache.image(url).isNull());
    QCOMPARE(cache.status(url), NetworkImageCache::Status::Loading);
    const QImage loaded = testing::runTask(cache.load(url));
    QCOMPARE(loaded.size(), QSize(8, 6));
    QCOMPARE(network.asked.size(), 1);
    QCOMPARE(ready.size(), 1);

    // image() now answers straight from memory, which is why the count is still 1 afterwards.
    QCOMPARE(cache.image(url).pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(cache.status(url), NetworkImageCache::Status::Ready);
    QCOMPARE(network.asked.size(), 1);
}

// Tells a fresh answer from a remembered one by colour and by count: red is fetch 1, blue after
// the first evict is fetch 2, image() after the second evict starts fetch 3, and the last load is
// fetch 4. The inner scope destroys this cache before another one opens the same folder.
void TestNetworkImageCache::evictedAddressIsFetchedAnew()
{
    QTemporaryDir folder;
    core::ErrorZone zone;
    CountingFetch network;
    network.bytes = pngBytes(Qt::red);
    const QUrl url(QStringLiteral("http://127.0.0.1:9/storage/v1/object/public/server-icons/s/icon.jpg"));
    {
        NetworkImageCache cache(network.fetch(), folder.path(), zone);
        QCOMPARE(testing::runTask(cache.load(url)).pixelColor(0, 0), QColor(Qt::red));
        // The picture is replaced under the same address.
        network.bytes = pngBytes(Qt::blue);
        QSignalSpy evicted(&cache, &NetworkImageCache::evicted);
        cache.evict(url);
        QCOMPARE(evicted.size(), 1);
        QCOMPARE(cache.status(url), NetworkImageCache::Status::Absent);
        QCOMPARE(testing::runTask(cache.load(url)).pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(network.asked.size(), 2);

        // Evicted while a fetch is under way: what that fetch brings is not kept.
        network.bytes = pngBytes(Qt::green);
        cache.evict(url);
        // Returns without turning the event loop, so the fetch it starts is still unfinished when
        // the next evict comes.
        QVERIFY(cache.image(url).isNull());
        network.bytes = pngBytes(Qt::red);
        cache.evict(url);
        QCOMPARE(testing::runTask(cache.load(url)).pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(network.asked.size(), 4);
    }
    // Nor does the disk keep the replaced bytes for the next run.
    network.bytes.clear();
    // With bytes cleared a fetch would throw, so this red can only come from the disk, and neither
    // blue nor green was left there.
    NetworkImageCache next(network.fetch(), folder.path(), zone);
    QCOMPARE(testing::runTask(next.load(url)).pixelColor(0, 0), QColor(Qt::red));
}

// The two caches share a folder but no memory, and the first is gone before the second is built,
// so the picture can only pass between them through the disk.
void TestNetworkImageCache::secondRunReadsTheDiskInsteadOfTheNetwork()
{
    QTemporaryDir folder;
    core::ErrorZone zone;
    const QUrl url(QStringLiteral("https://127.0.0.1/object/sign/messages/c/u/1-a.png?token=x"));
    {
        CountingFetch network;
        network.bytes = pngBytes(Qt::blue);
        NetworkImageCache first(network.fetch(), folder.path(), zone);
        testing::runTask(first.load(url));
        QCOMPARE(network.asked.size(), 1);
    }
    CountingFetch offline;
    NetworkImageCache second(offline.fetch(), folder.path(), zone);
    const QImage fromDisk = testing::runTask(second.load(url));
    QCOMPARE(fromDisk.pixelColor(0, 0), QColor(Qt::blue));
    QVERIFY(offline.asked.isEmpty());
}

void TestNetworkImageCache::onlyWebAddressesLoad_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("loads");
    QTest::newRow("http") << "http://127.0.0.1/a.png" << true;
    // QUrl lower-cases the scheme as it parses, so capitals make no difference.
    QTest::newRow("https upper case") << "HTTPS://127.0.0.1/a.png" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/a.png" << false;
    // The scheme is accepted here, but an address with an empty host is still refused.
    QTest::newRow("no host") << "http:///a.png" << false;
    QTest::newRow("relative") << "a.png" << false;
}

// A refused address must fail before the network is reached: isLoadable() says no, load() throws
// and nothing is asked. The fetch would bring a valid picture for any address, so a throw comes
// from the cache's own check.
void TestNetworkImageCache::onlyWebAddressesLoad()
{
    QFETCH(QString, address);
    QFETCH(bool, loads);
    QTemporaryDir folder;
    core::ErrorZone zone;
    CountingFetch network;
    network.bytes = pngBytes(Qt::green);
    NetworkImageCache cache(network.fetch(), folder.path(), zone);
    QCOMPARE(NetworkImageCache::isLoadable(QUrl(address)), loads);
    bool failed = false;
    try {
        testing::runTask(cache.load(QUrl(address)));
    } catch (const core::PlainError &) {
        failed = true;
    }
    QCOMPARE(failed, !loads);
    QCOMPARE(network.asked.size(), loads ? 1 : 0);
}

void TestNetworkImageCache::picturesAreToldByTheirFirstBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("png") << pngBytes(Qt::red) << QByteArray("png") << true;
    QTest::newRow("jpeg") << encoded("jpeg") << QByteArray("jpeg") << true;
    QTest::newRow("webp") << encoded("webp") << QByteArray("webp") << true;
    // The header is enough to name the format, but it holds no frame to decode.
    QTest::newRow("gif") << QByteArray("GIF89a\x08\x00\x06\x00") << QByteArray("gif") << false;
    // Others are left to Qt, which still reads them.
    QTest::newRow("bmp") << encoded("bmp") << QByteArray() << true;
    // WebP files start with RIFF too, so the type after the size field has to be compared as well.
    // The length is passed because the zero bytes would otherwise end the array after RIFF: 4 + 4
    // + 8 = 16.
    QTest::newRow("riff, not webp") << QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) << QByteArray() << false;
    // Three of the eight bytes of the PNG signature are too few to count as png.
    QTest::newRow("cut short") << QByteArray("\x89PN") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << QByteArray() << false;
}

void TestNetworkImageCache::picturesAreToldByTheirFirstBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, format);
    QFETCH(bool, decodes);
    QCOMPARE(QByteArray(ui::kit::imageFormatOf(bytes)), format);
    const QImage decoded = ui::kit::decodedImage(bytes);
    QCOMPARE(decoded.isNull(), !decodes);
    if (decodes)
        QCOMPARE(decoded.size(), QSize(8, 6));
}

void TestNetworkImageCache::failedFetchOrBadBytesFailWithoutAnImage()
{
    QTemporaryDir folder;
    core::ErrorZone zone;
    CountingFetch network;
    NetworkImageCache cache(network.fetch(), folder.path(), zone);
    QSignalSpy failed(&cache, &NetworkImageCache::imageFailed);
    const QUrl missing(QStringLiteral("http://127.0.0.1/missing.png"));
    QVERIFY_THROWS_EXCEPTION(core::PlainError, testing::runTask(cache.load(missing)));
    QCOMPARE(cache.status(missing), NetworkImageCache::Status::Failed);
    QCOMPARE(failed.size(), 1);
    // A failed address is not asked again on every repaint.
    QVERIFY(cache.image(missing).isNull());
    QCOMPARE(network.asked.size(), 1);

    // This time the fetch succeeds and it is the decoding that fails.
    network.bytes = QByteArrayLiteral("<html>not an image</html>");
    const QUrl page(QStringLiteral("http://127.0.0.1/page"));
    QVERIFY_THROWS_EXCEPTION(core::PlainError, testing::runTask(cache.load(page)));
    // Bytes that don't decode are never written to the folder, or the next run would read the same
    // bad page from disk.
    QVERIFY(QDir(folder.path()).isEmpty());
}

void TestNetworkImageCache::avatarShowsItsPictureOnceLoadedElseTheLetter()
{
    QTemporaryDir folder;
    core::ErrorZone zone;
    CountingFetch network;
    network.bytes = pngBytes(Qt::red, { 40, 20 });
    NetworkImageCache cache(network.fetch(), folder.path(), zone);
    ui::kit::AvatarPictures pictures(cache, [](const QString &path, int side) {
        // arg(path) fills %1, then arg(side) fills both %2 marks. With a radius of 18 the side is
        // 4 × 18 = 72, giving width=72&height=72.
        return QUrl(QStringLiteral("http://127.0.0.1/render/image/public/%1?width=%2&height=%2").arg(path).arg(side));
    });
    core::Preferences preferences(folder.filePath(QStringLiteral("p.json")));
    config::ThemeModeNotifier mode(preferences);
    config::ThemeManager theme(mode, nullptr, std::chrono::milliseconds(0));
    ui::kit::Avatar avatar(theme);
    avatar.setRadius(18);
    avatar.setPictures(&pictures);
    ui::kit::AvatarModel model;
    model.name = QStringLiteral("alice");
    model.path = QStringLiteral("avatars/u1/a.png");
    avatar.setModel(model);
    // Attaching the spy after setModel() loses no signal: the fetch answers only when the event
    // loop turns, which first happens inside QTRY_COMPARE.
    QSignalSpy ready(&pictures, &ui::kit::AvatarPictures::pictureReady);

    QVERIFY(!avatar.showsPicture());
    QTRY_COMPARE(ready.size(), 1);
    QCOMPARE(ready.at(0).at(0).toString(), QStringLiteral("avatars/u1/a.png"));
    QVERIFY(avatar.showsPicture());
    // Asked at 4 × radius, once.
    QCOMPARE(network.asked.size(), 1);
    QVERIFY(network.asked.at(0).toString().endsWith(QStringLiteral("width=72&height=72")));

    // The picture fills the circle: red at the centre, the corner untouched.
    QImage shot(36, 36, QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so pixels the avatar doesn't paint stay
    // transparent. The image is 36 wide, twice the radius; its corner lies about 25 pixels from
    // the centre and so outside the circle.
    avatar.render(&shot, {}, {}, QWidget::DrawChildren);
    QCOMPARE(shot.pixelColor(18, 18), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(0, 0).alpha(), 0);

    // Without a path the letter circle shows and nothing is fetched.
    model.name = QStringLiteral("bob");
    model.path.reset();
    avatar.setModel(model);
    QVERIFY(!avatar.showsPicture());
    QCOMPARE(avatar.letter(), QStringLiteral("B"));
    QCOMPARE(network.asked.size(), 1);
}
