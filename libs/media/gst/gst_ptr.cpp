#include "media/gst/gst_ptr.h"

#include <QtGlobal>

#include <mutex>

namespace quenli::media::gst {

void ensureGstInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        // The library's own chatter stays off unless asked for; the
        // engine's failures reach the log through quenli.media.
        if (qEnvironmentVariableIsEmpty("GST_DEBUG")) {
            gst_debug_set_default_threshold(GST_LEVEL_NONE);
            gst_debug_set_active(FALSE);
        }
    });
}

} // namespace quenli::media::gst
