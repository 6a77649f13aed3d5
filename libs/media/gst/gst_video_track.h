#pragma once

#include "media/track.h"

#include <QImage>
#include <QMutex>

#include <memory>

namespace quenli::media::gst {

class GstVideoTrack;

/// The newest frame of one video stream on its way from a streaming thread
/// to the track on the Qt thread. A frame not yet delivered is replaced by
/// the next one, so at most one delivery is ever queued.
class FrameSlot {
public:
    /// Any thread.
    void offer(QImage frame);
    /// While disabled, frames are dropped and a waiting one is forgotten.
    void setEnabled(bool enabled);

private:
    friend class GstVideoTrack;
    /// Qt thread. A frame that came before the track is delivered at once.
    void attach(GstVideoTrack *track);
    void detach(GstVideoTrack *track);
    QImage take();
    void postLocked();

    QMutex m_lock;
    QImage m_frame;
    GstVideoTrack *m_track = nullptr;
    bool m_posted = false;
    bool m_enabled = true;
};

/// A video track whose frames come through a slot.
class GstVideoTrack final : public VideoTrack {
    Q_OBJECT
public:
    GstVideoTrack(QString sid, std::shared_ptr<FrameSlot> slot);
    ~GstVideoTrack() override;
    QString sid() const override { return m_sid; }

private:
    friend class FrameSlot;
    void deliver();

    QString m_sid;
    std::shared_ptr<FrameSlot> m_slot;
};

} // namespace quenli::media::gst
