#include "media/gst/gst_ptr.h"

#include <mutex>

namespace quenli::media::gst {

void ensureGstInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

} // namespace quenli::media::gst
