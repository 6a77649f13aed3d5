#pragma once

#include <QString>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::providers {
class ServerProviders;
class VoiceProviders;
}

namespace quenli::flows {

/// Before the user leaves or deletes `serverId`: leaves the media room when
/// it is a voice channel of that server among the selected server's
/// channels (a room of a server not selected stays), without waiting.
void leaveVoiceIfInServer(providers::VoiceProviders &voice, providers::ServerProviders &servers, core::ErrorZone &zone,
    const QString &serverId);

} // namespace quenli::flows
