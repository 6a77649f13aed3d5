/*
 * Paints one frame in a single colour and emits it on this track, then on its copies.
 */
#include "media/fake/fake_video_track.h"

namespace quenli::media::fake {

FakeVideoTrack::FakeVideoTrack(QString sid, ScreenShareCaptureOptions capture)
    : m_sid(std::move(sid))
    , m_capture(std::move(capture))
{
}

void FakeVideoTrack::showColour(const QColor &colour, QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(colour);
    emit frameReady(frame);
    for (const QPointer<FakeVideoTrack> &copy : std::as_const(m_copies)) {
        // Null once the copy is destroyed; its entry stays and is skipped.
        if (copy)
            emit copy->frameReady(frame);
    }
}

} // namespace quenli::media::fake
