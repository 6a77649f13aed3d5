// The room's sending of video: camera and screen publications on the
// publisher connection.
#include "media/gst/gst_media_room.h"

#include "core/errors.h"
#include "core/logging.h"
#include "media/gst/unsupported_options.h"
#include "media/gst/video_sources.h"

#include <QRandomGenerator>

#include <algorithm>

namespace quenli::media::gst {

namespace {

/// The encoder for a capture: the requested codec where it keeps up, else
/// the backup; the options' rate (never above the capture's) and bit rate.
VideoEncoding encodingFor(const VideoCapture &capture, const VideoPublishOptions &options, int defaultBitrate)
{
    VideoEncoding encoding;
    // Without a requested limit the capture's own rate stands. A 30 fps capture with a limit of 60
    // stays at 30, and with a limit of 15 it drops to 15; the codec is then chosen for this final
    // rate.
    encoding.fps = std::min(capture.fps, options.maxFramerate.value_or(capture.fps));
    encoding.codec = chooseVideoCodec(options.codec, capture.width, capture.height, encoding.fps);
    // VP8 in answer to a request for another codec is read as the fallback, so the backup codec
    // gets its turn at the same size and rate. A request for VP8 itself, in any letter case, keeps
    // the first answer.
    if (encoding.codec == VideoCodec::Vp8 && options.codec.compare(u"vp8", Qt::CaseInsensitive) != 0)
        encoding.codec = chooseVideoCodec(options.backupCodec, capture.width, capture.height, encoding.fps);
    encoding.bitrate = options.maxBitrate.value_or(defaultBitrate);
    encoding.degradation = Degradation::of(options.degradationPreference);
    // The upper bound is exclusive, so the value lies between 1 and 0xfffffffe and zero is never
    // drawn.
    encoding.ssrc = QRandomGenerator::global()->bounded(1U, 0xffffffffU);
    return encoding;
}

} // namespace

QCoro::Task<> GstMediaRoom::publishCamera()
{
    const CameraCaptureOptions &camera = m_options.cameraCapture;
    // A copy, so the camera's bit rate and frame rate replace the general ones for this
    // publication only.
    VideoPublishOptions options = m_options.videoPublish;
    options.maxBitrate = camera.maxBitrate;
    options.maxFramerate = camera.fps;
    co_await publishVideo(startCamera(m_config.camera(camera.deviceId), camera), TrackSource::Camera, options);
}

QCoro::Task<> GstMediaRoom::publishDefaultScreen()
{
    ScreenShareCaptureOptions capture = m_options.screenShareCapture;
    capture.sourceId.reset();
    VideoPublishOptions options = m_options.videoPublish;
    options.maxBitrate = capture.presetBitrate;
    options.maxFramerate = capture.fps;
    co_await publishVideo(startScreenShare(capture), TrackSource::ScreenShare, options);
}

// The client id from the transceiver ties the steps together: the request to the server carries it
// and the later lookups use it. The offer goes out last, once the track has its sid.
QCoro::Task<> GstMediaRoom::publishVideo(
    std::shared_ptr<GstLocalVideoTrack> track, TrackSource source, VideoPublishOptions options)
{
    if (!m_signal || !m_local)
        throw core::PlainError(QStringLiteral("Not connected to the room."));
    ensurePublisher();
    for (const QString &left : unsupportedPublishOptions(options))
        qCInfo(core::lcMedia).noquote() << "not done by this engine:" << left;
    const VideoCapture capture = track->sender().capture();
    const VideoEncoding encoding = encodingFor(capture, options, track->captureOptions().presetBitrate);
    auto publication = std::make_unique<GstLocalVideoPublication>(
        source, track, encoding, m_publisher->pipeline(), [this, track](bool muted) {
            // Before the server has assigned a sid there is no track to name in the message, so
            // such a mute is not sent.
            if (m_signal && !track->sid().isEmpty())
                m_signal->sendMuteTrack(track->sid(), muted);
        });
    const QString clientId = m_publisher->addSendTransceiver(publication->rtpPad(), publication->rtpCaps());
    publication->setClientId(clientId);
    m_publisher->start();
    GstLocalVideoPublication *added = publication.get();
    m_local->addVideo(std::move(publication));

    livekit::AddTrackRequest request;
    request.set_cid(clientId.toStdString());
    request.set_name(source == TrackSource::Camera ? "camera" : "screen");
    request.set_type(livekit::VIDEO);
    request.set_source(source == TrackSource::Camera ? livekit::CAMERA : livekit::SCREEN_SHARE);
    request.set_width(uint32_t(capture.width));
    request.set_height(uint32_t(capture.height));
    const QPointer<GstMediaRoom> self(this);
    m_signal->sendAddTrack(request);
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    const std::function<bool()> published = [this, clientId] {
        // A publication that is gone also ends the wait; the lookup after the wait tells that case
        // from success.
        const GstLocalVideoPublication *video = m_local->videoWithClientId(clientId);
        return !video || !video->sid().isEmpty();
    };
    try {
        co_await awaitPublished(published);
    } catch (...) {
        // The room may have been destroyed during the wait, so self is tested before any member is
        // touched.
        if (self && m_local) {
            if (m_publisher)
                m_publisher->stopSending(clientId);
            // Only the address is compared, so nothing happens if the publication was already
            // removed. Dropping the returned owner destroys it.
            m_local->takeVideo(added);
        }
        throw;
    }
    if (!self)
        co_return;
    if (!m_local->videoWithClientId(clientId))
        throw core::PlainError(QStringLiteral("The video was stopped before it was published."));
    co_await negotiatePublisher();
}

// An unknown id returns without a new offer, so a second call for a video already removed does
// nothing.
QCoro::Task<> GstMediaRoom::unpublishVideo(QString clientId)
{
    if (!m_local)
        co_return;
    GstLocalVideoPublication *publication = m_local->videoWithClientId(clientId);
    if (!publication)
        co_return;
    if (m_publisher)
        m_publisher->stopSending(clientId);
    m_local->takeVideo(publication);
    co_await negotiatePublisher();
}

} // namespace quenli::media::gst
