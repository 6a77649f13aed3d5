#pragma once

#include "state/notifier.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

/// Voice channel id to the users present in it.
using VoicePresence = QHash<QString, QStringList>;

/// The voice-presence rows ("voice_participants") the client shows. Kept
/// alive by the main screen. The observation of the selected server's voice
/// channels comes with the voice views; for now it holds what it was given.
class VoicePresenceObserver final : public state::Notifier<VoicePresence> {
public:
    /// `ownAuthId` reads the signed-in authentication id (none when signed out).
    VoicePresenceObserver(supabase::SupabaseClient &client, std::function<std::optional<QString>()> ownAuthId);

    /// Deletes the rows of the own user that an earlier run left behind:
    /// the own "users" id by authentication id, then its "voice_participants"
    /// rows. Every error is ignored.
    [[nodiscard]] QCoro::Task<> cleanupOwnStaleRow();

private:
    supabase::SupabaseClient &m_client;
    std::function<std::optional<QString>()> m_ownAuthId;
};

} // namespace quenli::providers
