/*
 * Implements the restartable one-shot wait with a single-shot QTimer and one stored callback.
 * Starting replaces both the callback and the running wait, and stopping drops them.
 */
#include "ui/kit/delay_timer.h"

#include <QTimer>

namespace quenli::ui::kit {

namespace {

class LoopDelayTimer final : public DelayTimer {
public:
    LoopDelayTimer()
    {
        m_timer.setSingleShot(true);
        // The default coarse timer may be off by 5 percent, 20 ms on a wait of 400.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Taken first: the call may start the next wait.
            const std::function<void()> due = std::move(m_due);
            // A moved-from function has no specified content, so it is emptied explicitly, and
            // before the call, which may store a new one.
            m_due = nullptr;
            if (due)
                due();
        });
    }

    void start(std::chrono::milliseconds delay, std::function<void()> due) override
    {
        m_due = std::move(due);
        m_timer.start(delay);
    }
    void stop() override
    {
        m_timer.stop();
        m_due = nullptr;
    }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_due;
};

} // namespace

std::unique_ptr<DelayTimer> makeDelayTimer()
{
    return std::make_unique<LoopDelayTimer>();
}

} // namespace quenli::ui::kit
