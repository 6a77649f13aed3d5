#pragma once

#include "media/track.h"

namespace quenli::media::fake {

class FakeMediaEngine;

/// An audio track; remote ones log their volume changes.
class FakeAudioTrack final : public AudioTrack {
    Q_OBJECT
public:
    FakeAudioTrack(FakeMediaEngine &engine, QString sid);

    QString sid() const override { return m_sid; }
    void setVolume(double volume) override;
    double volume() const override { return m_volume; }

private:
    FakeMediaEngine &m_engine;
    QString m_sid;
    double m_volume = 1.0;
};

} // namespace quenli::media::fake
