#pragma once

#include "platform/host_contract.h"

#include <coroutine>

namespace quenli::shell {

/// Awaits a child process of the host's runner: `co_await runProcess(r, "reg", args)`.
/// Runners may answer at once (before suspending) or later from the event loop.
class runProcess {
public:
    runProcess(platform::ProcessRunner &runner, QString program, QStringList arguments)
        : m_runner(runner)
        , m_program(std::move(program))
        , m_arguments(std::move(arguments))
    {
    }

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_inRun = true;
        m_runner.run(m_program, m_arguments, [this](platform::ProcessResult result) {
            m_result = std::move(result);
            if (m_inRun)
                m_doneInRun = true;
            else
                m_handle.resume();
        });
        m_inRun = false;
        return !m_doneInRun;
    }
    platform::ProcessResult await_resume() { return std::move(m_result); }

private:
    platform::ProcessRunner &m_runner;
    QString m_program;
    QStringList m_arguments;
    std::coroutine_handle<> m_handle;
    platform::ProcessResult m_result;
    bool m_inRun = false;
    bool m_doneInRun = false;
};

} // namespace quenli::shell
