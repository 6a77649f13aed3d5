#pragma once

namespace quenli::providers {

/// The voice service's connection; views compare by position.
enum class VoiceConnectionState { Disconnected, Connecting, Connected, Reconnecting };

} // namespace quenli::providers
