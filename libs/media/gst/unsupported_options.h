#pragma once

#include "media/media_options.h"

#include <QStringList>

namespace quenli::media::gst {

/// The asked-for options of a room that this engine does not carry out,
/// each with its reason, for the log; the rest it does as asked.
QStringList unsupportedRoomOptions(const RoomOptions &options);
/// The same for publishing one video track (the room's own video options
/// are told when a track is published with them).
QStringList unsupportedPublishOptions(const VideoPublishOptions &options);

} // namespace quenli::media::gst
