#pragma once

#include "media/gst/gst_media_engine.h"
#include "media/media_room.h"
#include "support/tone_meter.h"

#include <QStringList>
#include <QUrl>

#include <memory>

namespace quenli::testing {

/// One client of a media test: the engine with a tone for a microphone and
/// a meter for a speaker. Input devices "tone-<hz>" play other tones; output
/// devices "meter-<n>" play into `meters[n]`.
struct RoomClient {
    /// `localAddress`: the one address its ICE gathers from; `turnCertificates`:
    /// trusted for TURN over TLS.
    explicit RoomClient(double hz, const QString &localAddress = QStringLiteral("127.0.0.2"),
        const QList<QSslCertificate> &turnCertificates = {});
    ~RoomClient();

    /// Connects with the microphone on; the error, or empty.
    [[nodiscard]] QString join(const QUrl &url, const QString &token);
    media::RemoteParticipant *remote(const QString &identity) const;
    /// The first audio publication of `identity`, or null.
    media::RemoteTrackPublication *audioOf(const QString &identity) const;
    media::LocalTrackPublication *microphone() const;

    // First, so that it outlives the pipelines that play into it.
    ToneMeter meter;
    ToneMeter meters[2];
    double hz;
    media::gst::GstMediaEngine engine;
    std::unique_ptr<media::MediaRoom> room;
    /// Identities of the latest active speakers.
    QStringList speakers;
    /// The room's lifecycle signals in order, e.g. "reconnecting".
    QStringList events;
};

/// Options for a test tone: no noise suppression or gain control, which
/// would take a steady tone for noise.
media::RoomOptions toneRoomOptions();

} // namespace quenli::testing
