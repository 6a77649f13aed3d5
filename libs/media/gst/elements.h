#pragma once

#include <gst/gst.h>

#include <QImage>
#include <QString>

namespace quenli::media::gst {

/// A new element of `factory`; throws when the plug-in is not installed.
GstElement *makeElement(const char *factory, const QString &name = {});

/// Links `elements` in order; throws when two of them cannot be linked.
void linkChain(std::initializer_list<GstElement *> elements);

/// Swaps the end element `current` of a playing chain for `replacement`,
/// linked to `neighbour` (upstream when `current` is a sink, downstream
/// when it is a source), and returns the replacement. A sink is swapped
/// only while no buffer is on its way to it (see Speaker::replaceSink).
GstElement *swapEndElement(
    GstBin *bin, GstElement *current, GstElement *neighbour, GstElement *replacement, bool currentIsSource);

/// A raw video sample in a 32-bit layout (BGRx) as an image that reads the
/// mapped frame, without a copy, for as long as any copy of it lives. Null
/// when the sample cannot be mapped.
QImage imageOfSample(GstSample *sample);

/// Tags a decoder with the stream it decodes, for its pad-added handler.
void setStreamKey(GstElement *decoder, const QString &key);
/// The stream `setStreamKey` tagged `decoder` with.
QString streamKey(GstElement *decoder);

/// A unique element name for this process, e.g. "level-3".
QString uniqueName(const char *stem);

} // namespace quenli::media::gst
