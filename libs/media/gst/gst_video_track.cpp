#include "media/gst/gst_video_track.h"

#include <QMutexLocker>

namespace quenli::media::gst {

void FrameSlot::offer(QImage frame)
{
    const QMutexLocker locker(&m_lock);
    if (!m_enabled)
        return;
    m_frame = std::move(frame);
    postLocked();
}

void FrameSlot::setEnabled(bool enabled)
{
    const QMutexLocker locker(&m_lock);
    m_enabled = enabled;
    if (!enabled)
        m_frame = QImage();
}

void FrameSlot::attach(GstVideoTrack *track)
{
    const QMutexLocker locker(&m_lock);
    m_track = track;
    m_posted = false;
    if (!m_frame.isNull())
        postLocked();
}

void FrameSlot::detach(GstVideoTrack *track)
{
    const QMutexLocker locker(&m_lock);
    if (m_track != track)
        return;
    // A delivery still queued dies with the track.
    m_track = nullptr;
    m_posted = false;
}

QImage FrameSlot::take()
{
    const QMutexLocker locker(&m_lock);
    m_posted = false;
    return std::exchange(m_frame, QImage());
}

void FrameSlot::postLocked()
{
    // The track detaches under the same lock before it dies, so it is alive
    // here; a delivery still queued when it dies is dropped with it.
    if (!m_track || m_posted)
        return;
    m_posted = true;
    GstVideoTrack *track = m_track;
    QMetaObject::invokeMethod(
        track, [track] { track->deliver(); }, Qt::QueuedConnection);
}

GstVideoTrack::GstVideoTrack(QString sid, std::shared_ptr<FrameSlot> slot)
    : m_sid(std::move(sid))
    , m_slot(std::move(slot))
{
    m_slot->attach(this);
}

GstVideoTrack::~GstVideoTrack()
{
    m_slot->detach(this);
}

void GstVideoTrack::deliver()
{
    const QImage frame = m_slot->take();
    if (!frame.isNull())
        emit frameReady(frame);
}

} // namespace quenli::media::gst
