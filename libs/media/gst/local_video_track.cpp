#include "media/gst/local_video_track.h"

#include "media/gst/elements.h"
#include "media/gst/teardown.h"

#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <QMutexLocker>

namespace quenli::media::gst {

namespace {

GstPadProbeReturn onUpstreamEvent(GstPad *, GstPadProbeInfo *info, gpointer sender)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!gst_video_event_is_force_key_unit(event))
        return GST_PAD_PROBE_OK;
    static_cast<VideoSender *>(sender)->requestKeyframe();
    return GST_PAD_PROBE_HANDLED;
}

} // namespace

GstLocalVideoTrack::GstLocalVideoTrack(ScreenShareCaptureOptions options)
    : m_options(std::move(options))
{
}

GstLocalVideoTrack::~GstLocalVideoTrack()
{
    // The preview holds this track: it is cut first, then the pipeline goes
    // down off this thread.
    m_sender->stopPreview();
    tearDownLater([sender = std::shared_ptr<VideoSender>(std::move(m_sender))]() mutable { sender.reset(); });
}

std::shared_ptr<GstLocalVideoTrack> GstLocalVideoTrack::start(
    GstElement *source, VideoCapture capture, ScreenShareCaptureOptions options, const QString &failure)
{
    std::shared_ptr<GstLocalVideoTrack> track(new GstLocalVideoTrack(std::move(options)));
    GstLocalVideoTrack *self = track.get();
    track->m_sender = std::make_unique<VideoSender>(source, capture, [self](QImage frame) { self->offer(frame); });
    track->m_sender->start(failure);
    return track;
}

void GstLocalVideoTrack::offer(QImage frame)
{
    {
        const QMutexLocker locker(&m_lock);
        m_latest = std::move(frame);
    }
    // One delivery waits at a time; it takes whatever frame is newest then.
    if (!m_posted.exchange(true))
        QMetaObject::invokeMethod(this, &GstLocalVideoTrack::deliver, Qt::QueuedConnection);
}

void GstLocalVideoTrack::deliver()
{
    m_posted = false;
    QImage frame;
    {
        const QMutexLocker locker(&m_lock);
        frame = std::exchange(m_latest, QImage());
    }
    if (!frame.isNull())
        emit frameReady(frame);
}

GstLocalVideoPublication::GstLocalVideoPublication(TrackSource source, std::shared_ptr<GstLocalVideoTrack> track,
    const VideoEncoding &encoding, GstElement *publisherPipeline, std::function<void(bool)> onMute)
    : m_source(source)
    , m_track(std::move(track))
    , m_onMute(std::move(onMute))
{
    VideoSender &sender = m_track->sender();
    sender.startEncoding(encoding);
    GstElement *appsrc = makeElement("appsrc", uniqueName("video-in"));
    g_object_set(appsrc, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, "caps", sender.rtpCaps(),
        "max-bytes", guint64(4 << 20), nullptr);
    // A stalled connection drops the oldest packets rather than queueing without end.
    gst_util_set_object_arg(G_OBJECT(appsrc), "leaky-type", "downstream");
    m_appsrc.reset(GST_ELEMENT(gst_object_ref(appsrc)));
    gst_bin_add(GST_BIN(publisherPipeline), appsrc);
    m_rtpPad.reset(gst_element_get_static_pad(appsrc, "src"));
    m_probe = gst_pad_add_probe(m_rtpPad.get(), GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, onUpstreamEvent, &sender, nullptr);
    gst_element_sync_state_with_parent(appsrc);
    sender.attach(appsrc);
}

GstLocalVideoPublication::~GstLocalVideoPublication()
{
    m_track->sender().attach(nullptr);
    gst_pad_remove_probe(m_rtpPad.get(), m_probe);
    // Stopping the appsrc waits for its streaming thread.
    tearDownLater([appsrc = std::shared_ptr<GstElement>(m_appsrc.release(), GstObjectUnref())] {
        // Gone already when the publisher's pipeline went first.
        if (GstObject *parent = gst_object_get_parent(GST_OBJECT(appsrc.get()))) {
            gst_element_set_locked_state(appsrc.get(), TRUE);
            gst_element_set_state(appsrc.get(), GST_STATE_NULL);
            gst_bin_remove(GST_BIN(parent), appsrc.get());
            gst_object_unref(parent);
        }
    });
}

void GstLocalVideoPublication::setSid(const QString &sid)
{
    m_sid = sid;
    m_track->setSid(sid);
}

void GstLocalVideoPublication::setMuted(bool muted)
{
    if (m_muted == muted)
        return;
    m_muted = muted;
    m_track->sender().setSending(!muted);
    m_onMute(muted);
}

} // namespace quenli::media::gst
