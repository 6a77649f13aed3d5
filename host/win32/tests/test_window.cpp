/*
 * Exercises real windows, window messages and registry values. The windows belong to the test's
 * own thread, so SendMessageW, SetWindowPos and DestroyWindow run the window procedure before they
 * return and results can be checked at once, without a message loop. Window and registry names
 * carry a suffix from the process id and tick count, which keeps runs apart. The class
 * registration and the live window count are shared by the whole process, so each test must let
 * its windows go.
 */
#include "test_names.h"
#include "win32/single_instance.h"
#include "win32/system_theme.h"
#include "win32/win32_window.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace quenli::win32;
using namespace quenli::win32::testing;

namespace {

struct GeometryCase {
    UINT dpi;
    WindowGeometry expected;
};

void PrintTo(const GeometryCase &c, std::ostream *out)
{
    *out << c.dpi;
}

class ScaleGeometryTest : public ::testing::TestWithParam<GeometryCase> { };

TEST_P(ScaleGeometryTest, TruncatesTowardZero)
{
    EXPECT_EQ(ScaleGeometry({ 10, 10 }, { 1280, 720 }, GetParam().dpi), GetParam().expected);
}

// The factor is dpi / 96. At 168 it is 1.75, so 10 becomes 17.5 and is cut to 17, while 1280 x 720
// becomes exactly 2240 x 1260. At 120 the origin 12.5 is cut to 12.
INSTANTIATE_TEST_SUITE_P(Table, ScaleGeometryTest,
    ::testing::Values(GeometryCase { 96, { 10, 10, 1280, 720 } }, GeometryCase { 120, { 12, 12, 1600, 900 } },
        GeometryCase { 144, { 15, 15, 1920, 1080 } }, GeometryCase { 168, { 17, 17, 2240, 1260 } }),
    [](const auto &info) { return std::to_string(info.param.dpi); });

// Turns the screen edges into position and size, the form ScaleGeometry returns, so that the two
// compare directly.
WindowGeometry windowRect(HWND window)
{
    RECT rect {};
    GetWindowRect(window, &rect);
    return { rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top };
}

bool classRegistered(const std::wstring &name)
{
    WNDCLASSEXW info {};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(GetModuleHandleW(nullptr), name.c_str(), &info) != 0;
}

// GoogleTest builds a new fixture for each test, so the names are made afresh each time.
class Win32WindowTest : public ::testing::Test {
protected:
    HostNames names = TestHostNames(UniqueSuffix());
};

TEST_F(Win32WindowTest, OpensHiddenWithItsClassTitleAndScaledGeometry)
{
    Win32Window window(names);
    ASSERT_TRUE(window.Open(kStartingTitle, { 10, 10 }, { 1280, 720 }));

    wchar_t text[64];
    GetWindowTextW(window.Handle(), text, 64);
    EXPECT_STREQ(text, kStartingTitle);
    GetClassNameW(window.Handle(), text, 64);
    EXPECT_EQ(std::wstring(text), names.windowClass);
    EXPECT_FALSE(IsWindowVisible(window.Handle()));
    // The mask ignores other style bits, which the system may add by itself.
    EXPECT_EQ(GetWindowLongW(window.Handle(), GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    // The expected size depends on the machine's monitor, so the DPI is looked up from the same
    // point that Open uses.
    const UINT dpi = MonitorDpi(MonitorFromPoint({ 10, 10 }, MONITOR_DEFAULTTONEAREST));
    EXPECT_EQ(windowRect(window.Handle()), ScaleGeometry({ 10, 10 }, { 1280, 720 }, dpi));
}

TEST_F(Win32WindowTest, RevealTellsWhetherItWasVisible)
{
    Win32Window window(names);
    ASSERT_TRUE(window.Open(kStartingTitle, { 10, 10 }, { 640, 480 }));
    EXPECT_FALSE(window.Reveal());
    EXPECT_TRUE(IsWindowVisible(window.Handle()));
    EXPECT_TRUE(window.Reveal());
}

struct ShowCase {
    const char *name;
    int before; // ShowWindow command, or -1 for never shown
};

void PrintTo(const ShowCase &c, std::ostream *out)
{
    *out << c.name;
}

// The base fixture already derives from Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ShowRequestTest : public Win32WindowTest, public ::testing::WithParamInterface<ShowCase> { };

TEST_P(ShowRequestTest, RestoresAndShows)
{
    Win32Window window(names);
    ASSERT_TRUE(window.Open(kReadyTitle, { 10, 10 }, { 640, 480 }));
    if (GetParam().before >= 0)
        ShowWindow(window.Handle(), GetParam().before);

    // The id another process gets for the same name.
    EXPECT_EQ(RegisterShowRequest(names), window.ShowRequestMessage());
    SendMessageW(window.Handle(), RegisterShowRequest(names), 0, 0);

    EXPECT_TRUE(IsWindowVisible(window.Handle()));
    EXPECT_FALSE(IsIconic(window.Handle()));
}

// The first case skips ShowWindow and leaves the window hidden as Open made it. The minimised case
// needs the restore step, as merely showing the window would leave it iconic.
INSTANTIATE_TEST_SUITE_P(States, ShowRequestTest,
    ::testing::Values(ShowCase { "hiddenToTray", -1 }, ShowCase { "minimised", SW_SHOWMINIMIZED },
        ShowCase { "shown", SW_SHOWNORMAL }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Win32WindowTest, ContentFollowsTheClientArea)
{
    Win32Window window(names);
    ASSERT_TRUE(window.Open(kStartingTitle, { 10, 10 }, { 800, 600 }));
    // The content starts 5 x 5 under the message-only parent, so AttachContent has to both move it
    // to the window and resize it.
    const HWND content = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, HWND_MESSAGE, nullptr,
        GetModuleHandleW(nullptr), nullptr);
    window.AttachContent(content);
    EXPECT_EQ(GetParent(content), window.Handle());

    // The size change sends WM_SIZE, whose handler refits the content before this call returns.
    SetWindowPos(window.Handle(), nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client = window.ClientArea();
    RECT inner {};
    GetClientRect(content, &inner);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height. The check
    // against 0 below rules out two empty areas that merely match.
    EXPECT_EQ(inner.right, client.right);
    EXPECT_EQ(inner.bottom, client.bottom);
    EXPECT_GT(client.right, 0);
}

TEST_F(Win32WindowTest, TakesTheRectangleSuggestedOnDpiChange)
{
    Win32Window window(names);
    ASSERT_TRUE(window.Open(kStartingTitle, { 10, 10 }, { 800, 600 }));
    // 1000 x 750 is 800 x 600 at 120 / 96 = 1.25. The position differs from the opening one, so
    // the test also shows that the window moves.
    RECT suggested { 40, 50, 40 + 1000, 50 + 750 };
    SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(windowRect(window.Handle()), (WindowGeometry { 40, 50, 1000, 750 }));
}

class QuitWhenClosedTest : public Win32WindowTest, public ::testing::WithParamInterface<bool> { };

TEST_P(QuitWhenClosedTest, DestroyEndsTheLoopOnlyWhenAsked)
{
    Win32Window window(names);
    ASSERT_TRUE(window.Open(kStartingTitle, { 10, 10 }, { 640, 480 }));
    window.SetQuitWhenClosed(GetParam());
    DestroyWindow(window.Handle());
    EXPECT_EQ(window.Handle(), nullptr);

    MSG message;
    // Looks for the quit message alone and removes it, so it cannot end a later loop on this
    // thread.
    const bool quit = PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
    EXPECT_EQ(quit, GetParam());
    if (quit) {
        EXPECT_EQ(message.wParam, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Flag, QuitWhenClosedTest, ::testing::Bool());

TEST_F(Win32WindowTest, ClassOutlivesTheWindowUntilTheLastObjectGoes)
{
    // The count covers the whole process, so the checks are relative to this. The last one, that
    // the class is gone, also needs it to be 0.
    const int before = Win32Window::LiveWindowCount();
    {
        Win32Window first(names);
        {
            Win32Window second(names);
            EXPECT_EQ(Win32Window::LiveWindowCount(), before + 2);
            ASSERT_TRUE(second.Open(kStartingTitle, { 10, 10 }, { 640, 480 }));
            // This destroys the window but not the object. Two objects are still counted, so the
            // teardown on WM_DESTROY keeps the class.
            DestroyWindow(second.Handle());
            EXPECT_TRUE(classRegistered(names.windowClass));
            // The class is still usable: opening again works.
            ASSERT_TRUE(second.Open(kStartingTitle, { 10, 10 }, { 640, 480 }));
        }
        EXPECT_TRUE(classRegistered(names.windowClass));
        ASSERT_TRUE(first.Open(kStartingTitle, { 10, 10 }, { 640, 480 }));
    }
    EXPECT_EQ(Win32Window::LiveWindowCount(), before);
    EXPECT_FALSE(classRegistered(names.windowClass));
}

struct ThemeCase {
    const char *name;
    DWORD type; // REG_NONE: no value at all
    std::vector<BYTE> data;
    std::optional<bool> dark;
};

void PrintTo(const ThemeCase &c, std::ostream *out)
{
    *out << c.name;
}

class SystemThemeTest : public ::testing::TestWithParam<ThemeCase> {
protected:
    // Removes the key and everything below it; for the absent case there is nothing to delete and
    // the failure is ignored.
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str()); }

    std::wstring root = L"Software\\QuenliTests\\" + UniqueSuffix();
    // Built from root, so it must stay declared after it.
    std::wstring key = root + L"\\Personalize";
};

// Copies the value's bytes in memory order, the form in which the registry call takes a DWORD.
std::vector<BYTE> dword(DWORD value)
{
    const auto *bytes = reinterpret_cast<const BYTE *>(&value);
    return { bytes, bytes + sizeof(value) };
}

TEST_P(SystemThemeTest, AppModeDecidesTheTitleBar)
{
    const ThemeCase &c = GetParam();
    // Setting the value also creates the key, so in the absent case the key itself is missing as
    // well.
    if (c.type != REG_NONE) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"AppsUseLightTheme", c.type, c.data.data(),
                      static_cast<DWORD>(c.data.size())),
            ERROR_SUCCESS);
    }
    // Holds a pointer into key, which the fixture keeps alive for the whole test.
    const ThemeSetting setting { HKEY_CURRENT_USER, key.c_str(), L"AppsUseLightTheme" };
    EXPECT_EQ(DarkTitleBarRequest(setting), c.dark);

    Win32Window window(TestHostNames(UniqueSuffix()));
    ASSERT_TRUE(window.Open(kStartingTitle, { 10, 10 }, { 320, 240 }));
    EXPECT_EQ(ApplySystemTheme(window.Handle(), setting), c.dark);
}

const wchar_t zeroText[] = L"0";

// Among DWORDs 0 means dark and the other values tried mean light; any other type gives no answer.
// The text case is 2 characters of 2 bytes, terminator included, so its 4 bytes match a DWORD in
// size and only the type tells them apart. The binary case does the same with 4 zero bytes.
INSTANTIATE_TEST_SUITE_P(Table, SystemThemeTest,
    ::testing::Values(ThemeCase { "dark", REG_DWORD, dword(0), true },
        ThemeCase { "light", REG_DWORD, dword(1), false }, ThemeCase { "otherDword", REG_DWORD, dword(2), false },
        ThemeCase { "absent", REG_NONE, {}, std::nullopt },
        ThemeCase { "text", REG_SZ,
            std::vector<BYTE>(
                reinterpret_cast<const BYTE *>(zeroText), reinterpret_cast<const BYTE *>(zeroText) + sizeof(zeroText)),
            std::nullopt },
        ThemeCase { "qword", REG_QWORD, std::vector<BYTE>(8, 0), std::nullopt },
        ThemeCase { "binary", REG_BINARY, std::vector<BYTE>(4, 0), std::nullopt }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
