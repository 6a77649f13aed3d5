/*
 * Tests the host window against the fake engine: what opening asks of the engine and in which
 * order, when the window becomes visible, what a failed open leaves behind, and who answers a
 * message first. The engine lives in the fixture and each window in the test body, so the call log
 * can still be read after the window is gone. Frames are posted messages, which lets a test look
 * at the window before and after pumping them.
 */
#include "fake_engine.h"
#include "test_names.h"
#include "test_process.h"
#include "win32/app_window.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

using namespace quenli::win32;
using namespace quenli::win32::testing;

namespace {

// Handles everything already queued; a frame the engine was asked for is among it.
void pumpPending()
{
    MSG message;
    // PeekMessageW returns zero on an empty queue instead of waiting, so this ends even if no
    // frame ever comes. Messages posted by a handler are taken in the same run.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool contains(const std::vector<std::string> &calls, const std::string &call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class AppWindowTest : public ::testing::Test {
protected:
    FakeEngineLibrary engine;
    HostNames names = TestHostNames(UniqueSuffix());
};

TEST_F(AppWindowTest, StartsTheEngineRegistersPluginsInOrderAndRevealsOnTheFirstFrame)
{
    EngineProject project = MakeEngineProject(L"data");
    project.entryArguments = { "a" };
    AppWindow window(project, engine, names);
    ASSERT_TRUE(window.Open(kStartingTitle, { 10, 10 }, { 1280, 720 }));
    EXPECT_EQ(engine.project, project);

    // A client rectangle starts at 0,0, so right and bottom are its width and height. The engine
    // is expected to get this size, not the 1280 by 720 of the whole window.
    const RECT client = window.ClientArea();
    std::vector<std::string> expected { "create " + std::to_string(client.right) + "x"
        + std::to_string(client.bottom) };
    for (int plugin = 0; plugin < 13; ++plugin)
        expected.push_back("plugin " + std::to_string(plugin));
    expected.push_back("redraw");
    // Compared before pumping, so the log must end with the redraw request and hold no frame yet.
    EXPECT_EQ(engine.calls, expected);
    // The numbers alone would still match if the enumerators were reordered along with the list,
    // so three positions are also pinned by name.
    EXPECT_EQ(kHostPluginOrder.front(), HostPlugin::DeepLinks);
    EXPECT_EQ(kHostPluginOrder[5], HostPlugin::CloudMessaging);
    EXPECT_EQ(kHostPluginOrder.back(), HostPlugin::WindowManager);

    EXPECT_EQ(GetParent(window.Content()), window.Handle());
    EXPECT_FALSE(IsWindowVisible(window.Handle())) << "shown before the first frame";
    pumpPending();
    EXPECT_TRUE(contains(engine.calls, "frame"));
    EXPECT_TRUE(IsWindowVisible(window.Handle()));
}

TEST_F(AppWindowTest, StaysHiddenWhileTheEngineDrawsNothing)
{
    engine.drawFrames = false;
    AppWindow window(MakeEngineProject(L"data"), engine, names);
    ASSERT_TRUE(window.Open(kStartingTitle, { 10, 10 }, { 1280, 720 }));
    pumpPending();
    EXPECT_FALSE(IsWindowVisible(window.Handle()));
}

struct FailureCase {
    const char *name;
    bool engine;
    bool view;
};

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class AppWindowFailureTest : public AppWindowTest, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(AppWindowFailureTest, OpenFailsWithoutEngineOrView)
{
    engine.createEngine = GetParam().engine;
    engine.createView = GetParam().view;
    {
        // The inner scope destroys the window object before the checks below, which look for the
        // engine's teardown and for a leftover window.
        AppWindow window(MakeEngineProject(L"data"), engine, names);
        EXPECT_FALSE(window.Open(kStartingTitle, { 10, 10 }, { 1280, 720 }));
        EXPECT_FALSE(contains(engine.calls, "plugin 0"));
    }
    EXPECT_TRUE(contains(engine.calls, "destroy"));
    EXPECT_EQ(FindWindowW(names.windowClass.c_str(), nullptr), nullptr) << "the half-built window outlived its object";
}

INSTANTIATE_TEST_SUITE_P(Table, AppWindowFailureTest,
    ::testing::Values(FailureCase { "noEngine", false, true }, FailureCase { "noView", true, false }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppWindowTest, EngineHookAnswersBeforeTheWindow)
{
    bool preventClose = true;
    // Holds the flag by reference, so changing it later changes the answer without a new hook.
    engine.hook = [&preventClose](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_CLOSE && preventClose)
            return 0;
        return std::nullopt;
    };
    AppWindow window(MakeEngineProject(L"data"), engine, names);
    ASSERT_TRUE(window.Open(kStartingTitle, { 10, 10 }, { 1280, 720 }));
    const HWND handle = window.Handle();

    // SendMessageW returns after the window procedure has run, so the result can be checked
    // without pumping.
    SendMessageW(handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_FALSE(contains(engine.calls, "destroy"));

    SendMessageW(handle, WM_FONTCHANGE, 0, 0);
    EXPECT_TRUE(contains(engine.calls, "fonts"));

    // Unanswered, a close destroys the window and the teardown ends the engine.
    preventClose = false;
    SendMessageW(handle, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(window.Handle(), nullptr);
    EXPECT_TRUE(contains(engine.calls, "destroy"));
}

} // namespace
