/*
 * Checks the way of a video frame from whoever offers it to the track that emits it. The first
 * tests fill a FrameSlot by hand with small solid images and record what a GstVideoTrack on the
 * same slot emits; delivery needs the event loop, so where they wait decides what may come out.
 * The last test puts a GStreamer pipeline in front: a test pattern is encoded, packed as RTP and
 * given to a VideoReceiver, whose slot feeds the track.
 */
#include "tst_video_frames.h"

#include "media/gst/elements.h"
#include "media/gst/gst_ptr.h"
#include "media/gst/gst_video_track.h"
#include "media/gst/video_receiver.h"
#include "support/coro_test.h"

#include <QColor>
#include <QImage>
#include <QTest>

#include <memory>

using namespace quenli;
using namespace quenli::media::gst;
using namespace quenli::testing;

namespace {

QImage solid(QColor colour)
{
    // One colour throughout, so pixel (0, 0) speaks for the whole image and tells the offers
    // apart.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

/// What a track emitted, in order.
struct Received {
    explicit Received(GstVideoTrack &track)
    {
        // Tied to `context`, the connection ends with this object, so the captured `this` is not
        // used after it.
        QObject::connect(&track, &media::VideoTrack::frameReady, &context,
            [this](const QImage &frame) { colours.append(frame.pixelColor(0, 0)); });
    }
    QObject context;
    QList<QColor> colours;
};

bool near(QColor seen, QColor wanted)
{
    // Lossy coding and the trip through YUV shift colours a little. For a wanted (255, 0, 0), a
    // seen (220, 20, 10) passes, while (200, 0, 0) is 55 off in red and fails.
    constexpr int kTolerance = 40;
    return qAbs(seen.red() - wanted.red()) <= kTolerance && qAbs(seen.green() - wanted.green()) <= kTolerance
        && qAbs(seen.blue() - wanted.blue()) <= kTolerance;
}

} // namespace

void TestVideoFrames::initTestCase()
{
    ensureGstInitialised();
}

void TestVideoFrames::undeliveredFramesGiveWayToTheNewest()
{
    auto slot = std::make_shared<FrameSlot>();
    // A frame that comes before the track is not lost.
    slot->offer(solid(Qt::red));
    GstVideoTrack track(QStringLiteral("TR_1"), slot);
    Received received(track);
    // The event loop does not run between these offers, so red, green and blue are each replaced
    // before delivery and yellow alone is left for the wait below.
    for (const QColor colour : { QColor(Qt::green), QColor(Qt::blue), QColor(Qt::yellow) })
        slot->offer(solid(colour));
    QTRY_COMPARE(received.colours, QList<QColor> { QColor(Qt::yellow) });
    // Once delivered, the next frame goes out on its own.
    slot->offer(solid(Qt::cyan));
    QTRY_COMPARE(received.colours.size(), 2);
    QCOMPARE(received.colours.last(), QColor(Qt::cyan));
    // Lets a late or repeated delivery show itself before the count is checked again.
    QVERIFY(waitUntilQuiet());
    QCOMPARE(received.colours.size(), 2);
}

void TestVideoFrames::noFrameReachesATrackThatIsGone()
{
    auto slot = std::make_shared<FrameSlot>();
    QList<QColor> seen;
    // Outlives the track, so an empty list means that the track emitted nothing, not that the
    // receiver was gone.
    QObject context;
    {
        GstVideoTrack gone(QStringLiteral("TR_1"), slot);
        QObject::connect(&gone, &media::VideoTrack::frameReady, &context,
            [&](const QImage &frame) { seen.append(frame.pixelColor(0, 0)); });
        // Queued for delivery when the track goes.
        slot->offer(solid(Qt::red));
    }
    QVERIFY(waitUntilQuiet());
    QVERIFY(seen.isEmpty());

    // The slot keeps serving a track that takes the stream over.
    GstVideoTrack next(QStringLiteral("TR_1"), slot);
    Received received(next);
    slot->offer(solid(Qt::green));
    QTRY_COMPARE(received.colours, QList<QColor> { QColor(Qt::green) });
}

void TestVideoFrames::disabledSlotDropsFrames()
{
    auto slot = std::make_shared<FrameSlot>();
    GstVideoTrack track(QStringLiteral("TR_1"), slot);
    Received received(track);
    // Waiting when the slot is disabled: forgotten, not shown late.
    slot->offer(solid(Qt::red));
    slot->setEnabled(false);
    slot->offer(solid(Qt::green));
    QVERIFY(waitUntilQuiet());
    // Covers both cases: red was waiting when the slot went off, green came while it was off.
    QVERIFY(received.colours.isEmpty());

    slot->setEnabled(true);
    slot->offer(solid(Qt::blue));
    // The list must be exactly blue, so enabling may not bring red or green back either.
    QTRY_COMPARE(received.colours, QList<QColor> { QColor(Qt::blue) });
}

void TestVideoFrames::rtpBecomesFramesOfItsSizeAndColour_data()
{
    QTest::addColumn<QByteArray>("encoder");
    QTest::addColumn<QByteArray>("payloader");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QSize>("size");
    // Each encoder goes with the payloader for its format. The rows also differ in size and
    // colour, so a fixed size or swapped channels would fail one of them.
    QTest::newRow("vp8, red") << QByteArray("vp8enc") << QByteArray("rtpvp8pay") << QStringLiteral("red")
                              << QColor(Qt::red) << QSize(320, 240);
    QTest::newRow("vp9, green") << QByteArray("vp9enc") << QByteArray("rtpvp9pay") << QStringLiteral("green")
                                << QColor(Qt::green) << QSize(640, 360);
}

void TestVideoFrames::rtpBecomesFramesOfItsSizeAndColour()
{
    QFETCH(QByteArray, encoder);
    QFETCH(QByteArray, payloader);
    QFETCH(QString, pattern);
    QFETCH(QColor, colour);
    QFETCH(QSize, size);

    // A new pipeline comes with a floating reference; sinking it gives GstRef one to own.
    GstRef<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("frames"))));
    GstElement *source = makeElement("videotestsrc");
    // A live source makes frames at the pace of the clock, 30 a second here, instead of as fast as
    // they are taken.
    g_object_set(source, "is-live", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "pattern", pattern.toUtf8().constData());
    GstElement *format = makeElement("capsfilter");
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, size.width(), "height", G_TYPE_INT,
        size.height(), "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
    // The property keeps its own reference to the caps, so ours is dropped right after.
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstElement *encode = makeElement(encoder.constData());
    // The property is 64 bits wide and goes through varargs, so a plain int would be read wrongly.
    // The value 1 asks for real-time encoding.
    g_object_set(encode, "deadline", gint64(1), nullptr);
    GstElement *payload = makeElement(payloader.constData());
    gst_bin_add_many(GST_BIN(pipeline.get()), source, format, encode, payload, nullptr);
    linkChain({ source, format, encode, payload });

    VideoReceiver receiver(pipeline.get());
    GstRef<GstPad> rtp(gst_element_get_static_pad(payload, "src"));
    receiver.addStream(rtp.get(), QStringLiteral("TR_1"));
    // On the heap, so that it can be destroyed below while the pipeline still runs.
    auto track = std::make_unique<GstVideoTrack>(QStringLiteral("TR_1"), receiver.slot(QStringLiteral("TR_1")));
    QImage latest;
    QObject::connect(
        track.get(), &media::VideoTrack::frameReady, track.get(), [&](const QImage &frame) { latest = frame; });
    // A live pipeline may answer with "async" or "no preroll" instead of success, so only failure
    // counts as an error.
    QCOMPARE(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE, true);

    QVERIFY(waitUntil([&] { return !latest.isNull(); }, 20000));
    QCOMPARE(latest.size(), size);
    QCOMPARE(latest.format(), QImage::Format_RGB32);
    // For 320x240 these are (0, 0), (319, 239) and (160, 120); the far corner would show a wrong
    // stride or padding.
    for (const QPoint point :
        { QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1), QPoint(size.width() / 2, size.height() / 2) })
        QVERIFY2(near(latest.pixelColor(point), colour), qPrintable(latest.pixelColor(point).name()));

    // The track goes while frames keep coming; a new one picks the stream up.
    track.reset();
    // Cleared, so that the next wait can end only with a frame from the new track.
    latest = QImage();
    GstVideoTrack next(QStringLiteral("TR_1"), receiver.slot(QStringLiteral("TR_1")));
    QObject::connect(&next, &media::VideoTrack::frameReady, &next, [&](const QImage &frame) { latest = frame; });
    QVERIFY(waitUntil([&] { return !latest.isNull(); }, 20000));
    QCOMPARE(latest.size(), size);
    // Elements must be in the NULL state before their last reference goes; this also ends the
    // streaming threads before the track and receiver leave scope.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}
