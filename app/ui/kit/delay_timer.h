#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quenli::ui::kit {

/// A restartable one-shot wait, such as a search field's pause before it
/// searches. Widgets take one so that tests can move time themselves.
class DelayTimer {
public:
    virtual ~DelayTimer() = default;
    /// Runs `due` once, `delay` from now; starting again or stopping drops
    /// the earlier wait. Destroying the timer drops it too.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> due) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

/// A wait on the event loop's clock.
std::unique_ptr<DelayTimer> makeDelayTimer();

} // namespace quenli::ui::kit
