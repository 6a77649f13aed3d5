#pragma once

#include <gst/gst.h>

#include <memory>

namespace quenli::media::gst {

/// Calls gst_init once for the process; every engine object calls it first.
void ensureGstInitialised();

struct GstObjectUnref {
    void operator()(void *object) const
    {
        if (object)
            gst_object_unref(object);
    }
};

/// An owned reference to a GStreamer object.
template <typename T> using GstRef = std::unique_ptr<T, GstObjectUnref>;

} // namespace quenli::media::gst
