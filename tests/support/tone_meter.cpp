/*
 * Measures the loudness and pitch of audio that reaches an appsink, and makes a sine source to
 * feed a pipeline. onSample() is called from GStreamer's streaming thread and keeps the latest
 * quarter second of samples, from which reading() computes its figures on the caller's thread. One
 * mutex guards both the window and the running total.
 */
#include "support/tone_meter.h"

#include <gst/app/gstappsink.h>

#include <QMutexLocker>

#include <cmath>

namespace quenli::testing {

ToneMeter::ToneMeter()
{
    gst_init(nullptr, nullptr);
    m_sink = gst_element_factory_make("appsink", nullptr);
    // A plain ref leaves the element floating, so a pipeline takes over the floating reference and
    // this one stays with the meter.
    gst_object_ref(m_sink);
    // onSample() reads the bytes as qint16 and reading() assumes kRate, so these caps must match
    // both.
    GstCaps *caps = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1");
    g_object_set(m_sink, "caps", caps, "emit-signals", TRUE, "sync", TRUE, nullptr);
    gst_caps_unref(caps);
    g_signal_connect(m_sink, "new-sample", G_CALLBACK(onSample), this);
}

ToneMeter::~ToneMeter()
{
    // A pipeline may still hold the sink, so the handler that carries this object is removed
    // first.
    g_signal_handlers_disconnect_by_data(m_sink, this);
    gst_object_unref(m_sink);
}

GstFlowReturn ToneMeter::onSample(GstElement *sink, gpointer data)
{
    auto *self = static_cast<ToneMeter *>(data);
    GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample)
        return GST_FLOW_OK;
    GstMapInfo map;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *samples = reinterpret_cast<const qint16 *>(map.data);
        const qsizetype count = qsizetype(map.size / sizeof(qint16));
        const QMutexLocker locker(&self->m_lock);
        self->m_window.append(QVector<qint16>(samples, samples + count));
        // Drops the oldest samples: 480 new ones on a full window of 12000 make 12480, and the
        // first 480 go.
        if (self->m_window.size() > kWindow)
            self->m_window.remove(0, self->m_window.size() - kWindow);
        self->m_samples += count;
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

ToneReading ToneMeter::reading() const
{
    const QMutexLocker locker(&m_lock);
    ToneReading reading;
    reading.samples = m_samples;
    // Until the window is full only the sample total is reported.
    if (m_window.size() < kWindow)
        return reading;
    double sum = 0;
    int crossings = 0;
    for (qsizetype i = 0; i < m_window.size(); ++i) {
        const double value = m_window[i] / 32768.0;
        sum += value * value;
        if (i > 0 && (m_window[i - 1] < 0) != (value < 0))
            ++crossings;
    }
    reading.rms = std::sqrt(sum / double(m_window.size()));
    // A sine crosses zero twice a cycle: about 220 crossings in 0.25 s give 220 / 2 / 0.25 = 440
    // Hz. Zero counts as positive, so pure silence has no crossings.
    reading.frequency = crossings / 2.0 / (double(m_window.size()) / kRate);
    return reading;
}

GstElement *toneSource(double hz, double volume)
{
    gst_init(nullptr, nullptr);
    GstElement *source = gst_element_factory_make("audiotestsrc", nullptr);
    g_object_set(source, "is-live", TRUE, "freq", hz, "volume", volume, nullptr);
    return source;
}

} // namespace quenli::testing
