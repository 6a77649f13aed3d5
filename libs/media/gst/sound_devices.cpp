#include "media/gst/sound_devices.h"

#include "core/logging.h"
#include "media/gst/elements.h"

#include <stdexcept>

namespace quenli::media::gst {

namespace {

constexpr const char *sourceFactory = "pulsesrc";
constexpr const char *sinkFactory = "pulsesink";

/// A floating element for `deviceId`, or none when it cannot reach the
/// sound server: opened once on its own, as a whole pipeline with it would
/// not start at all.
GstElement *openedElement(const char *factory, const std::optional<QString> &deviceId)
{
    GstElement *element = makeElement(factory);
    if (deviceId)
        g_object_set(element, "device", deviceId->toUtf8().constData(), nullptr);
    gst_object_ref_sink(element);
    const bool opened = gst_element_set_state(element, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(element, GST_STATE_NULL);
    if (!opened) {
        gst_object_unref(element);
        return nullptr;
    }
    // Floating again: the pipeline that adds it takes this reference.
    g_object_force_floating(G_OBJECT(element));
    return element;
}

} // namespace

ElementFactory soundServerSource()
{
    return [](const std::optional<QString> &deviceId) {
        GstElement *element = openedElement(sourceFactory, deviceId);
        if (!element)
            throw std::runtime_error("no microphone could be opened (is a sound server running?)");
        return element;
    };
}

ElementFactory soundServerSink()
{
    return [](const std::optional<QString> &deviceId) {
        if (GstElement *element = openedElement(sinkFactory, deviceId))
            return element;
        qCWarning(core::lcMedia)
            << "no speaker could be opened (is a sound server running?); incoming audio is dropped";
        GstElement *drop = makeElement("fakesink");
        g_object_set(drop, "sync", TRUE, nullptr);
        return drop;
    };
}

} // namespace quenli::media::gst
