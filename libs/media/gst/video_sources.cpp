/*
 * Makes the source elements for camera and screen capture and starts local tracks from them. An id
 * string picks the source: a device or test picture for the camera, a screen, window or the whole
 * display for sharing. For screens the size in pixels is found first, through Qt and a short-lived
 * X11 connection, because the track's size is fitted to it. A source that cannot be found ends in
 * an exception, after the unused element has been freed.
 */
#include "media/gst/video_sources.h"

#include "core/errors.h"
#include "media/gst/elements.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace quenli::media::gst {

namespace {

[[noreturn]] void gone()
{
    throw core::PlainError(QStringLiteral("That screen or window is no longer available."));
}

/// The size of an X11 window (the root window when `window` is 0), or empty.
QSize windowSize(xcb_window_t window)
{
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    QSize size;
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for, and the object is disconnected in both cases.
    if (!xcb_connection_has_error(c)) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        // The iterator starts at the first X screen; this steps to the one the display name
        // selects, and the check on "rem" covers a number past the end.
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (screens.rem) {
            // The reply is allocated with malloc, so it is released with free. It is null for a
            // window that no longer exists, which leaves the size empty.
            const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, window ? window : screens.data->root), nullptr),
                &std::free);
            if (geometry)
                size = QSize(geometry->width, geometry->height);
        }
    }
    xcb_disconnect(c);
    return size;
}

} // namespace

GstElement *cameraSource(const std::optional<QString> &deviceId)
{
    const QString testPrefix = QStringLiteral("test:");
    if (deviceId && deviceId->startsWith(testPrefix)) {
        const QString what = deviceId->mid(testPrefix.size());
        GstElement *source = makeElement("videotestsrc");
        // A live source produces frames at the pace of the clock, as a camera does, instead of as
        // fast as they are consumed.
        g_object_set(source, "is-live", TRUE, nullptr);
        if (what.startsWith(u'#')) {
            bool ok = false;
            // "test:#ff0000" parses to 0xff0000 and becomes 0xffff0000, opaque red; digits that do
            // not parse give opaque black.
            const uint rgb = what.mid(1).toUInt(&ok, 16);
            gst_util_set_object_arg(G_OBJECT(source), "pattern", "solid-color");
            g_object_set(source, "foreground-color", guint(0xff000000u | (ok ? rgb : 0u)), nullptr);
        } else if (!what.isEmpty()) {
            gst_util_set_object_arg(G_OBJECT(source), "pattern", what.toUtf8().constData());
        }
        return source;
    }
    GstElement *source = makeElement("v4l2src");
    if (deviceId)
        g_object_set(source, "device", deviceId->toUtf8().constData(), nullptr);
    return source;
}

ScreenSource screenSource(const std::optional<QString> &sourceId)
{
    ScreenSource screen;
    const QString screenPrefix = QStringLiteral("screen:");
    const QString windowPrefix = QStringLiteral("window:");
    GstElement *source = makeElement("ximagesrc");
    g_object_set(source, "use-damage", FALSE, "show-pointer", TRUE, nullptr);
    if (!sourceId) {
        screen.size = windowSize(0);
    } else if (sourceId->startsWith(screenPrefix)) {
        // The capturer numbers the window system's screens as Qt lists them.
        bool ok = false;
        const int index = sourceId->mid(screenPrefix.size()).toInt(&ok);
        const QList<QScreen *> screens = qGuiApp ? QGuiApplication::screens() : QList<QScreen *>();
        // Without a Qt GUI application the list is empty, so any index is refused here as well.
        if (!ok || index < 0 || index >= screens.size()) {
            // The element is still floating, so it is sunk first to own it and then released. This
            // must come before gone(), which throws and does not return.
            gst_object_unref(gst_object_ref_sink(source));
            gone();
        }
        const qreal ratio = screens[index]->devicePixelRatio();
        const QRect area = screens[index]->geometry();
        // Qt reports logical units, so the device pixel ratio is applied: 1920x1080 at ratio 2 is
        // 3840x2160. QRect::right() is left plus width minus 1, so a 1920-pixel screen starting at
        // 0 ends at column 1919.
        const QRect pixels(area.topLeft() * ratio, area.size() * ratio);
        // ximagesrc gives black frames for an area that is the whole display.
        if (pixels != QRect(QPoint(0, 0), windowSize(0)))
            g_object_set(source, "startx", guint(pixels.left()), "starty", guint(pixels.top()), "endx",
                guint(pixels.right()), "endy", guint(pixels.bottom()), nullptr);
        screen.size = pixels.size();
    } else if (sourceId->startsWith(windowPrefix)) {
        bool ok = false;
        const quint32 xid = sourceId->mid(windowPrefix.size()).toUInt(&ok);
        if (ok)
            screen.size = windowSize(xid);
        // Covers a malformed number as well as a missing window, since the size is filled in only
        // after the id has parsed.
        if (screen.size.isEmpty()) {
            gst_object_unref(gst_object_ref_sink(source));
            gone();
        }
        g_object_set(source, "xid", guint64(xid), nullptr);
    }
    // Catches what the branches above let through: no reachable display when the whole of it is
    // asked for, and an id with neither prefix.
    if (screen.size.isEmpty()) {
        gst_object_unref(gst_object_ref_sink(source));
        gone();
    }
    screen.element = source;
    return screen;
}

std::shared_ptr<GstLocalVideoTrack> startCamera(GstElement *source, const CameraCaptureOptions &options)
{
    // The track takes its options in the screen-share type, so the camera's are copied over; the
    // one camera rate serves as both wanted and maximum rate.
    ScreenShareCaptureOptions capture;
    capture.width = options.width;
    capture.height = options.height;
    capture.fps = options.fps;
    capture.maxFrameRate = options.fps;
    capture.presetBitrate = options.maxBitrate;
    return GstLocalVideoTrack::start(source, { options.width, options.height, options.fps }, capture,
        QStringLiteral("The camera could not be started."));
}

std::shared_ptr<GstLocalVideoTrack> startScreenShare(const ScreenShareCaptureOptions &options)
{
    const ScreenSource screen = screenSource(options.sourceId);
    // The shape is kept and nothing is enlarged: a 2560x1440 screen with limits of 1920x1080 is
    // sent at 1920x1080, while a 1024x768 one keeps its size.
    const QSize size = fitInside(screen.size, { options.width, options.height });
    // The lower of the two rates wins, so 60 with a maximum of 30 gives 30, and a zero or negative
    // value is lifted to 1.
    const int fps = std::max(1, std::min(options.fps, options.maxFrameRate));
    return GstLocalVideoTrack::start(screen.element, { size.width(), size.height(), fps }, options,
        QStringLiteral("The screen could not be captured."));
}

} // namespace quenli::media::gst
