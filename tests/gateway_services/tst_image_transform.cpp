/*
 * Feeds small generated pictures through the image rendering code and measures the size, type and
 * colours of what comes back. The first tests call renderImage directly on encoded bytes; the
 * parsing tests check how a transform is read from a query, from JSON and from its token form. The
 * last two use ImageRenderer, which does the same work away from the event loop and keeps the
 * results, so they need runTask to wait for the outcome.
 */
#include "tst_image_transform.h"

#include "gateway/storage/image_renderer.h"
#include "gateway/storage/image_transform.h"
#include "support/coro_test.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QTest>

using namespace quenli::gateway::storage;

namespace {

// Encodes in memory, so the tests need no files. The returned array shares the buffer's data and
// stays valid after the buffer is gone.
QByteArray encoded(const QImage &image, const char *format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    return encoded(image, "PNG");
}

} // namespace

// Each row gives a source size, a query and the size that must come out, so a change in rounding
// or in the default mode shows up here.
void TestImageTransform::render_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("cover square from wide")
        << QSize(400, 200) << QStringLiteral("width=64&height=64&resize=cover") << QSize(64, 64);
    QTest::newRow("cover is the default") << QSize(200, 400) << QStringLiteral("width=50&height=80") << QSize(50, 80);
    // Contain uses the smaller of the two scales: 100/400 is 0.25 and 100/200 is 0.5, so 400 by
    // 200 becomes 100 by 50.
    QTest::newRow("contain fits inside") << QSize(400, 200) << QStringLiteral("width=100&height=100&resize=contain")
                                         << QSize(100, 50);
    QTest::newRow("fill stretches") << QSize(400, 200) << QStringLiteral("width=30&height=90&resize=fill")
                                    << QSize(30, 90);
    QTest::newRow("width only keeps ratio")
        << QSize(1000, 500) << QStringLiteral("width=500&resize=contain") << QSize(500, 250);
    // With one side given, the other follows from the ratio even in the default cover mode: 60/600
    // is 0.1, and 300 times 0.1 is 30.
    QTest::newRow("height only keeps ratio") << QSize(300, 600) << QStringLiteral("height=60") << QSize(30, 60);
    QTest::newRow("no size keeps the original") << QSize(33, 44) << QString() << QSize(33, 44);
    // Both sides are cut to 2000 separately, and the small source is enlarged to reach that size.
    QTest::newRow("clamped to 2000") << QSize(10, 10) << QStringLiteral("width=5000&height=5000&resize=fill")
                                     << QSize(2000, 2000);
}

void TestImageTransform::render()
{
    QFETCH(QSize, source);
    QFETCH(QString, query);
    QFETCH(QSize, expected);
    const auto transform = ImageTransform::fromQuery(QUrlQuery(query));
    QVERIFY(transform);
    const auto rendered = renderImage(png(source.width(), source.height()), *transform);
    QVERIFY(rendered);
    // The output keeps the kind of file that went in; coverKeepsTheCentre checks the same for
    // JPEG.
    QCOMPARE(rendered->contentType, QByteArray("image/png"));
    QCOMPARE(QImage::fromData(rendered->bytes).size(), expected);
}

namespace {

// The scaled avatar: orange on the left, white on the right.
void expectHalves(const QImage &result)
{
    QCOMPARE(result.size(), QSize(8, 8));
    // The source is 16 wide with the colours meeting at x = 8, which lands at x = 4 after scaling.
    // Columns 1 and 6 lie clear of the blended edge, and the ranges below leave room for what JPEG
    // and WebP lose.
    const QColor left = result.pixelColor(1, 4);
    const QColor right = result.pixelColor(6, 4);
    QVERIFY2(left.red() > 220 && left.green() > 90 && left.green() < 170 && left.blue() < 60, qPrintable(left.name()));
    QVERIFY2(right.red() > 230 && right.green() > 230 && right.blue() > 230, qPrintable(right.name()));
}

} // namespace

// An avatar half orange, half white in each kind of file the storage takes;
// scaled down, both colours stay.
void TestImageTransform::coloursSurviveEveryKind_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("file");
    // The pixel format Qt must report when it reads the encoded file, to prove that the file
    // really is of the kind the row is named after; -1 skips that check.
    QTest::addColumn<int>("readAs");
    QTest::newRow("PNG, one-bit palette") << int(QImage::Format_Mono) << QByteArray("PNG") << int(QImage::Format_Mono);
    QTest::newRow("PNG, eight-bit palette")
        << int(QImage::Format_Indexed8) << QByteArray("PNG") << int(QImage::Format_Indexed8);
    QTest::newRow("PNG, RGB") << int(QImage::Format_RGB32) << QByteArray("PNG") << int(QImage::Format_RGB32);
    QTest::newRow("PNG, RGB with alpha") << int(QImage::Format_ARGB32) << QByteArray("PNG")
                                         << int(QImage::Format_ARGB32);
    QTest::newRow("PNG, 16 bits a channel")
        << int(QImage::Format_RGBA64) << QByteArray("PNG") << int(QImage::Format_RGBA64);
    QTest::newRow("JPEG") << int(QImage::Format_RGB32) << QByteArray("JPEG") << int(QImage::Format_RGB32);
    QTest::newRow("WebP") << int(QImage::Format_RGB32) << QByteArray("WEBP") << -1;
    // Qt writes no GIF: the same avatar as a two-colour GIF file.
    QTest::newRow("GIF") << int(QImage::Format_RGB32) << QByteArray("GIF") << int(QImage::Format_RGB32);
}

void TestImageTransform::coloursSurviveEveryKind()
{
    QFETCH(int, format);
    QFETCH(QByteArray, file);
    QFETCH(int, readAs);
    if (file == "GIF") {
        const QByteArray gif = QByteArray::fromBase64("R0lGODlhEAAQAPABAP+AAP///yH5BAAAAAAALAAAAAAQABAAAAIfhG+hq4jM3IF"
                                                      "LJhoswNly/XkYOIoUeZoQuqqRW8FKAQA7");
        // This row brings its file ready made, so the drawing code below and the format column are
        // not used for it.
        QCOMPARE(int(QImage::fromData(gif, "GIF").format()), readAs);
        const auto rendered = renderImage(gif, { 8, 8, ResizeMode::Cover, 90 });
        QVERIFY(rendered);
        expectHalves(QImage::fromData(rendered->bytes));
        return;
    }
    // scripts/setup installs the plug-ins of the kinds Qt lacks (WebP).
    QVERIFY2(QImageWriter::supportedImageFormats().contains(file.toLower()), file.constData());
    const QColor orange(0xFF, 0x80, 0x00);
    QImage image(16, 16, QImage::Format(format));
    // Palette images take an index per pixel through setPixel, as setPixelColor does not work on
    // them. Index 0 is white and 1 is orange, so filling with 0 and setting the left eight columns
    // to 1 gives the same picture as the other branch.
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_Indexed8) {
        image.setColorTable({ QColor(Qt::white).rgb(), orange.rgb() });
        image.fill(0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                image.setPixel(x, y, 1);
    } else {
        image.fill(Qt::white);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                image.setPixelColor(x, y, orange);
    }
    const QByteArray source = encoded(image, file.constData());
    if (readAs >= 0)
        QCOMPARE(int(QImage::fromData(source).format()), readAs);
    const auto rendered = renderImage(source, { 8, 8, ResizeMode::Cover, 90 });
    QVERIFY(rendered);
    expectHalves(QImage::fromData(rendered->bytes));
}

void TestImageTransform::coverKeepsTheCentre()
{
    // Left third blue, middle green, right third blue: a square cover keeps the green middle.
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int x = 100; x < 200; ++x)
        for (int y = 0; y < 100; ++y)
            image.setPixelColor(x, y, Qt::green);
    // Scaled to a height of 10, the picture is 30 wide; cutting 10 from each side leaves the
    // columns that were 100 to 199, which are green.
    const auto rendered = renderImage(encoded(image, "JPEG"), { 10, 10, ResizeMode::Cover, 90 });
    QVERIFY(rendered);
    QCOMPARE(rendered->contentType, QByteArray("image/jpeg"));
    const QImage result = QImage::fromData(rendered->bytes);
    QCOMPARE(result.size(), QSize(10, 10));
    // The corner touches the left cut, so a crop that began too far to the left would show blue
    // here.
    const QColor corner = result.pixelColor(0, 0);
    QVERIFY2(corner.green() > 200 && corner.blue() < 60, qPrintable(corner.name()));
}

void TestImageTransform::parse_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("resize");

    // A side that is not given is stored as 0, here the height.
    QTest::newRow("attachment preview") << QStringLiteral(R"({"width":500,"resize":"contain"})") << true << 500 << 0
                                        << int(ResizeMode::Contain);
    QTest::newRow("empty") << QStringLiteral("{}") << true << 0 << 0 << int(ResizeMode::Cover);
    // The sizes and mode in the refused rows are fillers, since parse returns before it reads
    // them.
    QTest::newRow("unknown mode") << QStringLiteral(R"({"width":5,"resize":"crop"})") << false << 0 << 0 << 0;
    QTest::newRow("negative") << QStringLiteral(R"({"height":-5})") << false << 0 << 0 << 0;
    // In JSON a size has to be a number; text is refused even when it holds digits.
    QTest::newRow("text width") << QStringLiteral(R"({"width":"5"})") << false << 0 << 0 << 0;
}

void TestImageTransform::parse()
{
    QFETCH(QString, json);
    QFETCH(bool, valid);
    const auto transform = ImageTransform::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    QCOMPARE(bool(transform), valid);
    if (!valid)
        return;
    QTEST(transform->width, "width");
    QTEST(transform->height, "height");
    QTEST(int(transform->resize), "resize");
    QVERIFY(!ImageTransform::fromQuery(QUrlQuery(QStringLiteral("width=abc"))));
}

void TestImageTransform::tokenFormRoundTrip()
{
    const ImageTransform transform { 500, 0, ResizeMode::Contain, 75 };
    // The comparison covers the whole transform, so a field left out of the token form would be
    // noticed unless its default happened to match.
    QCOMPARE(ImageTransform::fromTokenForm(transform.toTokenForm()), std::optional(transform));
    QVERIFY(!ImageTransform::fromTokenForm(QStringLiteral("width")));
}

void TestImageTransform::notAnImage()
{
    QVERIFY(!renderImage(QByteArray("%PDF-1.4 not an image"), {}));
}

void TestImageTransform::rendersOffTheEventLoop()
{
    ImageRenderer renderer;
    // A large source keeps the worker busy long enough for the task to be still unfinished when it
    // is checked right after the call.
    const QByteArray source = png(2000, 2000);
    bool loopTurned = false;
    auto task = renderer.render(QStringLiteral("a"), source, { 300, 300, ResizeMode::Cover, 80 });
    // The call returns while the work goes on elsewhere, and the loop keeps turning.
    QVERIFY(!task.isReady());
    // The timer can fire only when the event loop runs, so the flag stays false if the rendering
    // blocks this thread.
    QTimer::singleShot(0, [&] { loopTurned = true; });
    const ImageRenderer::Outcome outcome = quenli::testing::runTask(std::move(task));
    QVERIFY(loopTurned);
    QVERIFY(outcome.image);
    QCOMPARE(QImage::fromData(outcome.image->bytes).size(), QSize(300, 300));
}

void TestImageTransform::rendersAreCached()
{
    ImageRenderer renderer;
    const QByteArray source = png(400, 200);
    const ImageTransform small { 40, 20, ResizeMode::Fill, 80 };
    QVERIFY(quenli::testing::runTask(renderer.render(QStringLiteral("v1"), source, small)).image);
    QCOMPARE(renderer.cachedCount(), 1);
    // The same version at the same size is answered at once; another size or version is drawn.
    auto again = renderer.render(QStringLiteral("v1"), source, small);
    // A stored result is ready without a trip to a worker, which tells a hit from a new render.
    QVERIFY(again.isReady());
    QCOMPARE(QImage::fromData(quenli::testing::runTask(std::move(again)).image->bytes).size(), QSize(40, 20));
    // Whether a small render is still running when asked depends on the
    // worker's speed; that each was drawn shows in the cache's count.
    auto otherVersion = renderer.render(QStringLiteral("v2"), source, small);
    auto otherSize = renderer.render(QStringLiteral("v1"), source, { 80, 40, ResizeMode::Fill, 80 });
    QVERIFY(quenli::testing::runTask(std::move(otherVersion)).image);
    QVERIFY(quenli::testing::runTask(std::move(otherSize)).image);
    // One entry from the first render and one each from the other version and the other size; the
    // repeated request added none.
    QCOMPARE(renderer.cachedCount(), 3);

    // The source has 20 million pixels and is refused although no output size was asked for; the
    // one with 4 million in rendersOffTheEventLoop is accepted.
    const ImageRenderer::Outcome huge
        = quenli::testing::runTask(renderer.render(QStringLiteral("h"), png(5000, 4000), {}));
    QCOMPARE(huge.failure, ImageRenderer::Failure::TooLarge);
}
