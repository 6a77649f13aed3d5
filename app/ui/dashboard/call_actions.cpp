/*
 * Binds the call actions to the voice providers, looking each service up when its action runs;
 * voice is captured by reference and has to outlive the returned value.
 */
#include "ui/dashboard/call_actions.h"

#include "providers/voice_providers.h"

namespace quenli::ui::dashboard {

CallActions CallActions::from(providers::VoiceProviders &voice)
{
    return CallActions {
        [&voice](QString ownId, QString friendId, QString avatarPath, QString name, bool ring) {
            return voice.callServiceProvider.get().joinCall(
                std::move(ownId), std::move(friendId), std::move(avatarPath), std::move(name), ring);
        },
        [&voice] { return voice.voiceServiceProvider.get().toggleCamera(); },
    };
}

} // namespace quenli::ui::dashboard
