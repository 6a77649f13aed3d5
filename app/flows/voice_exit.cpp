/*
 * Looks up the current voice room among the loaded channels and starts leaving it if it belongs to
 * the given server.
 */
#include "flows/voice_exit.h"

#include "core/error_zone.h"
#include "providers/server_providers.h"
#include "providers/voice_providers.h"

namespace quenli::flows {

void leaveVoiceIfInServer(providers::VoiceProviders &voice, providers::ServerProviders &servers, core::ErrorZone &zone,
    const QString &serverId)
{
    const auto room = voice.voiceChannelIdProvider.read();
    if (!room)
        return;
    for (const models::Channel &channel : servers.channelsProvider.read()) {
        // The id finds the room's channel; its serverId tells whether that server is meant.
        if (channel.id == *room && channel.serverId == serverId) {
            core::detach(zone, voice.voiceServiceProvider.get().leave());
            return;
        }
    }
}

} // namespace quenli::flows
