#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quenli::win32::testing {

/// The full path of a file beside this test executable.
std::wstring BesideExecutable(const std::wstring &fileName);

/// Runs `ready` over the messages of this thread until it is true or
/// `limit` has passed; returns its last answer.
bool PumpUntil(const std::function<bool()> &ready, std::chrono::milliseconds limit = std::chrono::seconds(20));

/// A child process started with extra environment variables, ended when
/// this object goes if it is still running.
class ChildProcess {
public:
    ChildProcess(const std::wstring &program, const std::vector<std::wstring> &arguments,
        const std::vector<std::pair<std::wstring, std::wstring>> &environment);
    ~ChildProcess();

    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool Started() const { return process_ != nullptr; }
    /// The exit code, or -1 when it did not end within `limit`.
    long Wait(std::chrono::milliseconds limit = std::chrono::seconds(30));
    /// Standard output collected so far; complete once Wait returned.
    const std::string &Output() const { return output_; }

private:
    HANDLE process_ = nullptr;
    HANDLE output_read_ = nullptr;
    std::string output_;
};

} // namespace quenli::win32::testing
