#pragma once

#include "media/gst/gst_media_engine.h"

namespace quenli::media::gst {

/// The sound server's capture source for a device (none: the default).
/// Throws when the source cannot be opened, e.g. without a sound server,
/// so the microphone stays unpublished and the room still joins.
ElementFactory soundServerSource();

/// The sound server's playback sink for a device (none: the default);
/// without a sound server a sink that drops what it gets at the pace it
/// arrives, so the call still connects and its video plays.
ElementFactory soundServerSink();

} // namespace quenli::media::gst
