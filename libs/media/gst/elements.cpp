#include "media/gst/elements.h"

#include <atomic>
#include <stdexcept>

namespace quenli::media::gst {

GstElement *makeElement(const char *factory, const QString &name)
{
    GstElement *element = gst_element_factory_make(factory, name.isEmpty() ? nullptr : name.toUtf8().constData());
    if (!element)
        throw std::runtime_error(std::string("the GStreamer element ") + factory + " is not installed");
    return element;
}

void linkChain(std::initializer_list<GstElement *> elements)
{
    GstElement *previous = nullptr;
    for (GstElement *element : elements) {
        if (previous && !gst_element_link(previous, element))
            throw std::runtime_error(
                std::string("cannot link ") + GST_OBJECT_NAME(previous) + " to " + GST_OBJECT_NAME(element));
        previous = element;
    }
}

GstElement *swapEndElement(
    GstBin *bin, GstElement *current, GstElement *neighbour, GstElement *replacement, bool currentIsSource)
{
    // Locked, so the bin's state changes leave the outgoing element alone.
    gst_element_set_locked_state(current, TRUE);
    gst_element_set_state(current, GST_STATE_NULL);
    if (currentIsSource)
        gst_element_unlink(current, neighbour);
    else
        gst_element_unlink(neighbour, current);
    gst_bin_remove(bin, current);
    gst_bin_add(bin, replacement);
    if (currentIsSource)
        linkChain({ replacement, neighbour });
    else
        linkChain({ neighbour, replacement });
    gst_element_sync_state_with_parent(replacement);
    return replacement;
}

QString uniqueName(const char *stem)
{
    static std::atomic<int> next { 0 };
    return QStringLiteral("%1-%2").arg(QString::fromLatin1(stem)).arg(next++);
}

} // namespace quenli::media::gst
