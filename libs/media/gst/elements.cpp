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

QString uniqueName(const char *stem)
{
    static std::atomic<int> next { 0 };
    return QStringLiteral("%1-%2").arg(QString::fromLatin1(stem)).arg(next++);
}

} // namespace quenli::media::gst
