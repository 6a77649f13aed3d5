#pragma once

#include "media/gst/gst_media_engine.h"

#include <memory>

namespace quenli::module {

/// The shipped engine, from data/media.so beside the module: loaded, and
/// GStreamer initialised with its plug-in registry, on a worker thread when
/// a call first needs it, so that a start that makes no call maps none of
/// the media libraries. Without the file, rooms never connect.
std::unique_ptr<media::MediaEngine> mediaEngineOnFirstUse(media::gst::GstEngineConfig config);

} // namespace quenli::module
