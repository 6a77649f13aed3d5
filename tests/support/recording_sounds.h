#pragma once

#include "providers/voice_sounds.h"

#include <QStringList>

namespace quenli::testing {

/// Tones played, by name, instead of a player.
class RecordingSounds final : public providers::VoiceSounds {
public:
    RecordingSounds()
        : VoiceSounds(nullptr, QString())
    {
    }
    void playJoin() override { played.append(QStringLiteral("join")); }
    void playLeave() override { played.append(QStringLiteral("leave")); }
    QStringList played;
};

} // namespace quenli::testing
