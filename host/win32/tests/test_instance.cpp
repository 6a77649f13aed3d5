#include "probe_protocol.h"
#include "test_names.h"
#include "test_process.h"
#include "win32/single_instance.h"

#include <gtest/gtest.h>

using namespace quenli::win32;
using namespace quenli::win32::testing;

namespace {

using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

std::wstring probe()
{
    return BesideExecutable(L"quenli_host_probe.exe");
}

INT_PTR pings(HWND window)
{
    return reinterpret_cast<INT_PTR>(GetPropW(window, kPingProperty));
}

// Messages are handled in the order they were posted: once the probe has
// counted this ping, whatever a second start posted before it was handled too.
bool pingAndWait(HWND window)
{
    const INT_PTR expected = pings(window) + 1;
    PostMessageW(window, kPingMessage, 0, 0);
    return PumpUntil([&] { return pings(window) == expected; });
}

long runSecondStart(const Environment &environment)
{
    ChildProcess second(probe(), { L"--ignored", L"argument" }, environment);
    return second.Wait();
}

TEST(SingleInstance, SecondStartShowsTheRunningWindowOnlyOnceItIsReady)
{
    const std::wstring suffix = UniqueSuffix();
    const HostNames names = TestHostNames(suffix);
    const Environment environment { { L"QUENLI_PROBE_SUFFIX", suffix } };

    ChildProcess first(probe(), {}, environment);
    ASSERT_TRUE(first.Started());
    HWND window = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        window = FindWindowW(names.windowClass.c_str(), kStartingTitle);
        return window && IsWindowVisible(window);
    })) << "the first instance never showed its window";
    {
        InstanceMutex mutex(names);
        EXPECT_TRUE(mutex.AnotherInstanceRuns());
    }

    // Still titled "quenli_app": nothing is found, nothing is posted.
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window));
    EXPECT_EQ(runSecondStart(environment), 0);
    ASSERT_TRUE(pingAndWait(window));
    EXPECT_TRUE(IsIconic(window));

    // Retitled by the module: the show request restores the minimised window.
    SetWindowTextW(window, kReadyTitle);
    EXPECT_EQ(runSecondStart(environment), 0);
    ASSERT_TRUE(pingAndWait(window));
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));

    // Hidden to the tray: shown again, without the module being told.
    ShowWindow(window, SW_HIDE);
    EXPECT_EQ(runSecondStart(environment), 0);
    ASSERT_TRUE(pingAndWait(window));
    EXPECT_TRUE(IsWindowVisible(window));

    // Destroying the window ends the loop and the process with 0; the mutex goes with it.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.Wait(), 0);
    InstanceMutex mutex(names);
    EXPECT_FALSE(mutex.AnotherInstanceRuns());
}

TEST(HostEntry, ExitsWithOneWhenTheWindowCannotOpen)
{
    const std::wstring suffix = UniqueSuffix();
    ChildProcess host(probe(), {}, { { L"QUENLI_PROBE_SUFFIX", suffix }, { L"QUENLI_PROBE_ENGINE", L"no-view" } });
    EXPECT_EQ(host.Wait(), 1);
    EXPECT_EQ(FindWindowW(TestHostNames(suffix).windowClass.c_str(), nullptr), nullptr);
}

// The window opens at the origin and size scaled by the monitor's DPI, on a
// single-threaded COM apartment. Wine takes the DPI from LogPixels when a
// process starts, so only the child sees the changed value.
TEST(HostEntry, OpensScaledToTheMonitorDpiInAnApartment)
{
    const wchar_t desktop[] = L"Control Panel\\Desktop";
    DWORD previous = 0;
    DWORD size = sizeof(previous);
    const bool hadValue
        = RegGetValueW(HKEY_CURRENT_USER, desktop, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &previous, &size)
        == ERROR_SUCCESS;
    const DWORD dpi = 120;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, desktop, L"LogPixels", REG_DWORD, &dpi, sizeof(dpi)), ERROR_SUCCESS);

    ChildProcess host(probe(), {}, { { L"QUENLI_PROBE_SUFFIX", UniqueSuffix() }, { L"QUENLI_PROBE_REPORT", L"1" } });
    const long exitCode = host.Wait();

    if (hadValue)
        RegSetKeyValueW(HKEY_CURRENT_USER, desktop, L"LogPixels", REG_DWORD, &previous, sizeof(previous));
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, desktop, L"LogPixels");

    ASSERT_EQ(exitCode, 0) << host.Output();
    const ProbeReport report = ParseProbeReport(host.Output());
    EXPECT_EQ(report.window, (std::array<int, 4> { 12, 12, 1600, 900 }));
    EXPECT_EQ(report.apartment, "sta");
}

} // namespace
