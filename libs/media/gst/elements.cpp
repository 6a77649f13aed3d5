#include "media/gst/elements.h"

#include <gst/video/video.h>

#include <atomic>
#include <stdexcept>

namespace quenli::media::gst {

GstElement *makeElement(const char *factory, const QString &name)
{
    GstElement *element = gst_element_factory_make(factory, name.isEmpty() ? nullptr : name.toUtf8().constData());
    if (!element)
        throw std::runtime_error(std::string("the GStreamer element ") + factory + " is not installed");
    return element;
}

namespace {

/// The element's static pad `name`, else a new pad of its request template
/// `name` + "_%u"; null when it has neither.
GstPad *linkPad(GstElement *element, const char *name)
{
    if (GstPad *pad = gst_element_get_static_pad(element, name))
        return pad;
    const std::string requested = std::string(name) + "_%u";
    GstPad *pad = gst_element_request_pad_simple(element, requested.c_str());
    // Referenced like a static pad: the element keeps its own reference.
    return pad;
}

/// Links `from` to `to` by their src and sink pads without asking either
/// for its caps: on a raw video chain those queries intersect every format
/// with every other and take seconds of the calling thread on a busy
/// machine. The streaming threads negotiate when data flows, and report a
/// mismatch on the bus.
bool linkWithoutCapsQuery(GstElement *from, GstElement *to)
{
    GstPad *src = linkPad(from, "src");
    GstPad *sink = src ? linkPad(to, "sink") : nullptr;
    bool linked = false;
    if (src && sink)
        linked = gst_pad_link_full(src, sink, GST_PAD_LINK_CHECK_HIERARCHY) == GST_PAD_LINK_OK;
    if (src)
        gst_object_unref(src);
    if (sink)
        gst_object_unref(sink);
    return linked || gst_element_link(from, to);
}

} // namespace

void linkChain(std::initializer_list<GstElement *> elements)
{
    GstElement *previous = nullptr;
    for (GstElement *element : elements) {
        if (previous && !linkWithoutCapsQuery(previous, element))
            throw std::runtime_error(
                std::string("cannot link ") + GST_OBJECT_NAME(previous) + " to " + GST_OBJECT_NAME(element));
        previous = element;
    }
}

GstElement *swapEndElement(
    GstBin *bin, GstElement *current, GstElement *neighbour, GstElement *replacement, bool currentIsSource)
{
    // Locked, so the bin's state changes leave the outgoing element alone.
    gst_element_set_locked_state(current, TRUE);
    gst_element_set_state(current, GST_STATE_NULL);
    if (currentIsSource)
        gst_element_unlink(current, neighbour);
    else
        gst_element_unlink(neighbour, current);
    // Unlocked again: an element can come back (a device chosen again).
    gst_object_ref(current);
    gst_bin_remove(bin, current);
    gst_element_set_locked_state(current, FALSE);
    gst_object_unref(current);
    gst_element_set_locked_state(replacement, FALSE);
    // A sink joining a live pipeline would otherwise wait for a preroll that
    // takes the whole pipeline's state down with it.
    if (!currentIsSource && g_object_class_find_property(G_OBJECT_GET_CLASS(replacement), "async"))
        g_object_set(replacement, "async", FALSE, nullptr);
    gst_bin_add(bin, replacement);
    if (currentIsSource)
        linkChain({ replacement, neighbour });
    else
        linkChain({ neighbour, replacement });
    gst_element_sync_state_with_parent(replacement);
    return replacement;
}

QImage imageOfSample(GstSample *sample)
{
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return {};
    auto *frame = new GstVideoFrame;
    if (!gst_video_frame_map(frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        delete frame;
        return {};
    }
    // The mapped frame holds its own reference to the buffer.
    const auto release = [](void *mapped) {
        auto *video = static_cast<GstVideoFrame *>(mapped);
        gst_video_frame_unmap(video);
        delete video;
    };
    return QImage(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0)), GST_VIDEO_FRAME_WIDTH(frame),
        GST_VIDEO_FRAME_HEIGHT(frame), GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0), QImage::Format_RGB32, release, frame);
}

namespace {
constexpr const char *kStreamKeyData = "quenli-stream-key";
} // namespace

void setStreamKey(GstElement *decoder, const QString &key)
{
    g_object_set_data_full(G_OBJECT(decoder), kStreamKeyData, g_strdup(key.toUtf8().constData()), g_free);
}

QString streamKey(GstElement *decoder)
{
    return QString::fromUtf8(static_cast<const char *>(g_object_get_data(G_OBJECT(decoder), kStreamKeyData)));
}

QString uniqueName(const char *stem)
{
    static std::atomic<int> next { 0 };
    return QStringLiteral("%1-%2").arg(QString::fromLatin1(stem)).arg(next++);
}

} // namespace quenli::media::gst
