// Frequency and level of a mono tone from its samples (-1..1).
'use strict';

// Frequency from the rising zero crossings, interpolated between samples;
// level as RMS in dB below full scale.
function measureTone(samples, sampleRate) {
  let sumSquares = 0;
  for (const sample of samples) sumSquares += sample * sample;
  const rms = Math.sqrt(sumSquares / Math.max(1, samples.length));
  let first = -1;
  let last = -1;
  let crossings = 0;
  for (let i = 1; i < samples.length; i += 1) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const at = i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (first < 0) first = at;
      else crossings += 1;
      last = at;
    }
  }
  const frequency = crossings > 0 ? (crossings * sampleRate) / (last - first) : 0;
  return { frequency, rmsDbfs: rms > 0 ? 20 * Math.log10(rms) : -Infinity };
}

module.exports = { measureTone };
