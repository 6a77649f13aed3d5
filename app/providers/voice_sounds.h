#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace quenli::platform {
struct ProcessRunner;
}

namespace quenli::providers {

/// The join and leave tones: two short notes computed once per process,
/// written as WAV files into the temporary folder and played by a player
/// process ("paplay", else "aplay") that nobody waits for.
class VoiceSounds {
public:
    /// Without a launcher nothing is played.
    VoiceSounds(platform::ProcessRunner *launcher, QString tempDir);
    virtual ~VoiceSounds() = default;
    VoiceSounds(const VoiceSounds &) = delete;
    VoiceSounds &operator=(const VoiceSounds &) = delete;

    /// Neither raises nor waits for the player.
    virtual void playJoin();
    virtual void playLeave();

    QString joinPath() const;
    QString leavePath() const;

    /// A whole WAV file: `first` Hz, a short gap, then `second` Hz.
    static QByteArray generateTwoNote(double first, double second);
    /// 44.1 kHz mono signed 16-bit PCM of samples in -1 … 1.
    static QByteArray encodeWav(const std::vector<double> &samples);

private:
    void ensureInitialized();
    void playFile(const QString &path);

    platform::ProcessRunner *m_launcher;
    QString m_tempDir;
    bool m_initialized = false;
};

} // namespace quenli::providers
