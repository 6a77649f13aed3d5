#pragma once

#include <chrono>

namespace quenli::providers {

/// The intervals of voice and calls; tests pass scaled ones.
struct VoiceTimings {
    /// Between leaving one room and joining the next.
    std::chrono::milliseconds leavePause { 100 };
    std::chrono::milliseconds levelPoll { 50 };
    /// A media disconnect that has not finished by then is given up.
    std::chrono::milliseconds disconnectLimit { 5'000 };
    std::chrono::milliseconds presenceRefresh { 30'000 };
    std::chrono::milliseconds ringTimeout { 30'000 };
};

} // namespace quenli::providers
