#pragma once

// Timers that move only when the test says so:
//   ManualTimers time;
//   Widget w(time.make());
//   time.advance(std::chrono::milliseconds(299));   // nothing due yet
//   time.advance(std::chrono::milliseconds(1));     // the wait runs out

#include "ui/kit/delay_timer.h"

#include <QList>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace quenli::testing {

class ManualTimers {
public:
    /// A timer on this clock; it may outlive the clock (it then never fires).
    std::unique_ptr<ui::kit::DelayTimer> make() { return std::make_unique<Timer>(m_state); }

    /// Moves the clock on and runs, in order, every wait that ran out.
    void advance(std::chrono::milliseconds by)
    {
        const std::chrono::milliseconds until = m_state->now + by;
        while (true) {
            Timer *next = nullptr;
            for (Timer *timer : std::as_const(m_state->timers)) {
                if (timer->m_due && timer->m_at <= until && (!next || timer->m_at < next->m_at))
                    next = timer;
            }
            if (!next)
                break;
            m_state->now = next->m_at;
            const std::function<void()> due = std::move(next->m_due);
            next->m_due = nullptr;
            due();
        }
        m_state->now = until;
    }

    /// How many waits are running.
    int pending() const
    {
        return int(std::count_if(
            m_state->timers.cbegin(), m_state->timers.cend(), [](const Timer *timer) { return timer->isActive(); }));
    }

private:
    class Timer;
    struct State {
        std::chrono::milliseconds now { 0 };
        QList<Timer *> timers;
    };

    class Timer final : public ui::kit::DelayTimer {
    public:
        explicit Timer(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
            m_state->timers.append(this);
        }
        ~Timer() override { m_state->timers.removeOne(this); }

        void start(std::chrono::milliseconds delay, std::function<void()> due) override
        {
            m_at = m_state->now + delay;
            m_due = std::move(due);
        }
        void stop() override { m_due = nullptr; }
        bool isActive() const override { return bool(m_due); }

        std::shared_ptr<State> m_state;
        std::chrono::milliseconds m_at { 0 };
        std::function<void()> m_due;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace quenli::testing
