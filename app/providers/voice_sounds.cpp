/*
 * Computes two short tones, stores them as WAV files and has an external player play them. The
 * first playJoin or playLeave writes both files through ensureInitialized; later calls go straight
 * to playFile. The samples pass from writeNote through generateTwoNote and encodeWav to writeFile.
 * A file that cannot be written or a player that cannot be started is only logged.
 */
#include "providers/voice_sounds.h"

#include "core/logging.h"
#include "platform/host_contract.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quenli::providers {

namespace {

constexpr int kSampleRate = 44'100;
// Both lengths are in samples: 3528 / 44100 is 80 ms for a note and 1323 / 44100 is 30 ms for the
// gap, so a whole tone lasts 190 ms.
constexpr int kNote = 3528;
constexpr int kGap = 1323;
constexpr double kAmplitude = 0.15;

void appendLe32(QByteArray &bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void appendLe16(QByteArray &bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

// The caller must leave room for kNote samples after `offset`; nothing is checked here.
void writeNote(std::vector<double> &samples, std::size_t offset, double frequency)
{
    for (int i = 0; i < kNote; ++i) {
        const double t = double(i) / kNote;
        // Fades in over the first 15 % and out over the last 40 %, so the note does not click at
        // its ends. At t = 0.8 the factor is 0.2 / 0.4 = 0.5.
        const double envelope = t < 0.15 ? t / 0.15 : (t > 0.6 ? (1 - t) / 0.4 : 1.0);
        samples[offset + std::size_t(i)]
            = envelope * kAmplitude * std::sin(2 * std::numbers::pi * frequency * i / kSampleRate);
    }
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // QSaveFile replaces the target only in commit(), which is not reached after a failed or short
    // write, so no half-written file appears at `path`.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

VoiceSounds::VoiceSounds(platform::ProcessRunner *launcher, QString tempDir)
    : m_launcher(launcher)
    , m_tempDir(std::move(tempDir))
{
}

QString VoiceSounds::joinPath() const
{
    return m_tempDir + QStringLiteral("/quenli_join.wav");
}

QString VoiceSounds::leavePath() const
{
    return m_tempDir + QStringLiteral("/quenli_leave.wav");
}

void VoiceSounds::playJoin()
{
    ensureInitialized();
    playFile(joinPath());
}

void VoiceSounds::playLeave()
{
    ensureInitialized();
    playFile(leavePath());
}

void VoiceSounds::ensureInitialized()
{
    // Tried once per process, even when it fails.
    if (m_initialized)
        return;
    m_initialized = true;
    // Files another program keeps open cannot go; they are played as they are.
    QFile::remove(joinPath());
    QFile::remove(leavePath());
    if (!QFile::exists(joinPath()) && !writeFile(joinPath(), generateTwoNote(440, 554)))
        qCDebug(core::lcMedia).noquote() << "VoiceSounds: could not write" << joinPath();
    if (!QFile::exists(leavePath()) && !writeFile(leavePath(), generateTwoNote(554, 440)))
        qCDebug(core::lcMedia).noquote() << "VoiceSounds: could not write" << leavePath();
}

void VoiceSounds::playFile(const QString &path)
{
    if (!m_launcher)
        return;
    try {
        // The second player is tried only if the first could not be started; one that starts and
        // then fails goes unnoticed.
        if (!m_launcher->startDetached(QStringLiteral("paplay"), { path })
            && !m_launcher->startDetached(QStringLiteral("aplay"), { QStringLiteral("-q"), path }))
            qCDebug(core::lcMedia).noquote() << "VoiceSounds: no player could be started for" << path;
    } catch (const std::exception &error) {
        qCDebug(core::lcMedia).noquote() << "VoiceSounds: playing failed:" << error.what();
    }
}

QByteArray VoiceSounds::generateTwoNote(double first, double second)
{
    std::vector<double> samples(std::size_t(2 * kNote + kGap), 0.0);
    writeNote(samples, 0, first);
    // The second note starts at sample 4851; the gap before it keeps the zeros the vector was
    // filled with.
    writeNote(samples, std::size_t(kNote) + std::size_t(kGap), second);
    return encodeWav(samples);
}

QByteArray VoiceSounds::encodeWav(const std::vector<double> &samples)
{
    const auto dataSize = quint32(samples.size() * 2);
    QByteArray bytes;
    bytes.reserve(int(44 + dataSize));
    bytes.append("RIFF", 4);
    // The RIFF size leaves out the first 8 of the 44 header bytes. For 8379 samples dataSize is
    // 16758 and this field 16794.
    appendLe32(bytes, dataSize + 36);
    bytes.append("WAVEfmt ", 8);
    // The format chunk: 16 bytes long, PCM, one channel, sample rate, bytes per second, bytes per
    // frame, bits per sample.
    appendLe32(bytes, 16);
    appendLe16(bytes, 1);
    appendLe16(bytes, 1);
    appendLe32(bytes, kSampleRate);
    appendLe32(bytes, kSampleRate * 2);
    appendLe16(bytes, 2);
    appendLe16(bytes, 16);
    bytes.append("data", 4);
    appendLe32(bytes, dataSize);
    for (const double sample : samples) {
        const long scaled = std::lround(std::clamp(sample, -1.0, 1.0) * 32767);
        appendLe16(bytes, quint16(qint16(std::clamp(scaled, -32768L, 32767L))));
    }
    return bytes;
}

} // namespace quenli::providers
