// data/media.so: the shipped media engine, which the module loads when a
// call first needs it (media_module.cpp).

#include "media/gst/gst_media_engine.h"
#include "media/gst/gst_ptr.h"

using namespace quenli::media;

/// GStreamer and its plug-in registry (a scan on a profile's first start);
/// on a worker thread.
extern "C" Q_DECL_EXPORT void quenli_media_prepare()
{
    gst::ensureGstInitialised();
}

extern "C" Q_DECL_EXPORT MediaEngine *quenli_media_create(const gst::GstEngineConfig &config)
{
    return new gst::GstMediaEngine(config);
}
