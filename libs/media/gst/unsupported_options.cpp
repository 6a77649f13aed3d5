/*
 * Compares the asked-for room and publish options with what this engine carries out and returns
 * one readable reason for each mismatch it checks, in a fixed order; an empty list means there is
 * nothing to report.
 */
#include "media/gst/unsupported_options.h"

namespace quenli::media::gst {

QStringList unsupportedRoomOptions(const RoomOptions &options)
{
    QStringList left;
    if (options.audioCapture.typingNoiseDetection)
        left << QStringLiteral("typing-noise detection: GStreamer's webrtcdsp has no typing detector");
    if (options.audioPublish.red)
        left << QStringLiteral("redundant audio (RED): webrtcbin makes RED only beside ULP FEC, not as the media "
                               "server's audio codec; plain Opus is sent");
    if (options.audioPublish.preConnectBuffer)
        left << QStringLiteral("pre-connect audio buffer: the microphone starts once the room is joined");
    return left;
}

QStringList unsupportedPublishOptions(const VideoPublishOptions &options)
{
    QStringList left;
    if (options.simulcast)
        left << QStringLiteral("simulcast layers: webrtcbin sends one encoding per track; one layer is sent");
    // Codec names are compared without case, so "VP8" with a backup of "vp8" asks for no second
    // stream and is not reported.
    if (!options.backupCodec.isEmpty() && options.backupCodec.compare(options.codec, Qt::CaseInsensitive) != 0)
        left << QStringLiteral("a second stream in the backup codec: one stream is sent, in the backup codec only "
                               "where the first one's encoder would not keep up");
    return left;
}

} // namespace quenli::media::gst
