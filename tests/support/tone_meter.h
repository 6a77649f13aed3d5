#pragma once

#include <gst/gst.h>

#include <QMutex>
#include <QVector>

namespace quenli::testing {

/// What a tone meter heard over its latest window.
struct ToneReading {
    /// From zero crossings; 0 for silence.
    double frequency = 0;
    /// Root mean square, 1 is full scale.
    double rms = 0;
    /// Samples heard in all, to tell silence from nothing at all.
    qint64 samples = 0;
    bool isTone(double hz, double minRms = 0.02) const { return rms > minRms && qAbs(frequency - hz) < hz * 0.03; }
    bool isSilent(double maxRms = 0.005) const { return samples > 0 && rms < maxRms; }
};

/// An appsink that measures decoded mono 48 kHz audio: where a test plays
/// what it receives.
class ToneMeter {
public:
    static constexpr int kRate = 48000;
    static constexpr int kWindow = kRate / 4;

    ToneMeter();
    ToneMeter(const ToneMeter &) = delete;
    ToneMeter &operator=(const ToneMeter &) = delete;

    /// The sink to hand to a pipeline (floating until added to one); the
    /// meter holds its own reference.
    GstElement *sink() const { return m_sink; }
    ToneReading reading() const;

    ~ToneMeter();

private:
    static GstFlowReturn onSample(GstElement *sink, gpointer self);

    GstElement *m_sink;
    mutable QMutex m_lock;
    QVector<qint16> m_window;
    qint64 m_samples = 0;
};

/// A live sine source at `hz` for a test's microphone.
GstElement *toneSource(double hz, double volume = 0.3);

} // namespace quenli::testing
