#pragma once

#include "media/gst/peer_connection.h"
#include "media/gst/transport_watch.h"
#include "media/media_engine.h"
#include "media/x11_desktop_capturer.h"

#include <QNetworkAccessManager>
#include <QSslCertificate>

#include <functional>
#include <optional>

namespace quenli::media::gst {

/// Makes a capture source or a playback sink for a device (none: the
/// system's default). The element is floating.
using ElementFactory = std::function<GstElement *(const std::optional<QString> &deviceId)>;

struct GstEngineConfig {
    IceConfig ice;
    TransportTimings transport;
    /// Default: PulseAudio's source and sink.
    ElementFactory microphone;
    ElementFactory speaker;
    /// Default: the V4L2 camera, or a generated picture for "test:" ids.
    ElementFactory camera;
    /// Default: listDevices().
    std::function<QList<MediaDevice>()> devices;
    /// Trusted beside the system's certificates for TURN over TLS.
    QList<QSslCertificate> turnCertificates;
};

/// The engine the application ships: rooms on webrtcbin that speak the
/// media server's signalling protocol, audio through PulseAudio, devices
/// from GStreamer's device monitor.
class GstMediaEngine final : public MediaEngine {
public:
    explicit GstMediaEngine(GstEngineConfig config = {});

    std::unique_ptr<MediaRoom> createRoom(RoomOptions options) override;
    [[nodiscard]] QCoro::Task<> prepareConnection(QUrl url) override;
    [[nodiscard]] QCoro::Task<QList<MediaDevice>> enumerateDevices() override;
    [[nodiscard]] QCoro::Task<std::shared_ptr<LocalVideoTrack>> createScreenShareTrack(
        ScreenShareCaptureOptions options) override;
    DesktopCapturer &desktopCapturer() override { return m_capturer; }
    /// A share is sent as one VP9 layer, which keeps up to 720p30 (see
    /// bench_video_encode); larger ones would fall back to VP8 or drop frames.
    ScreenShareLimits screenShareLimits() const override { return { 720, 30 }; }

    const GstEngineConfig &config() const { return m_config; }

private:
    GstEngineConfig m_config;
    X11DesktopCapturer m_capturer;
    QNetworkAccessManager m_network;
};

/// The devices GStreamer's device monitor sees, audio inputs first, then
/// audio outputs and video inputs. The id is what the PulseAudio (or V4L2)
/// element takes as its "device".
QList<MediaDevice> listDevices();

} // namespace quenli::media::gst
