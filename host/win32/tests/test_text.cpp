/*
 * Checks the text conversions and the engine project paths, mostly through tables of named cases.
 * The conversion functions are called directly with literal input, then once more end to end: a
 * probe process is started with awkward arguments and reports what its own command line gave.
 * Expected UTF-8 is written as raw bytes, so the result does not depend on the source encoding.
 */
#include "probe_protocol.h"
#include "test_process.h"
#include "win32/engine_project.h"
#include "win32/wide_text.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace quenli::win32;
using quenli::win32::testing::BesideExecutable;
using quenli::win32::testing::ChildProcess;
using quenli::win32::testing::ParseProbeReport;

namespace {

struct WideCase {
    const char *name;
    const wchar_t *text;
    std::string utf8;
};

// GoogleTest finds this by argument lookup and shows the case name in place of the struct's raw
// bytes.
void PrintTo(const WideCase &c, std::ostream *out)
{
    *out << c.name;
}

class WideToUtf8Test : public ::testing::TestWithParam<WideCase> { };

TEST_P(WideToUtf8Test, ConvertsStrictly)
{
    EXPECT_EQ(WideToUtf8(GetParam().text), GetParam().utf8);
}

// The literal with the lone high surrogate is split because b is a hex digit and would otherwise
// join the \xD800 escape. One unpaired surrogate empties the whole result: the valid a before it
// is dropped too.
INSTANTIATE_TEST_SUITE_P(Table, WideToUtf8Test,
    ::testing::Values(WideCase { "null", nullptr, "" }, WideCase { "empty", L"", "" },
        WideCase { "ascii", L"b c", "b c" },
        // é (2 bytes), 中 (3), 😀 (a surrogate pair, 4): exactly 9 bytes.
        WideCase { "nonAscii", L"\u00e9\u4e2d\U0001F600", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80" },
        WideCase { "loneHighSurrogate",
            L"a\xD800"
            L"b",
            "" },
        WideCase { "loneLowSurrogate", L"a\xDC00", "" }, WideCase { "reversedPair", L"\xDE00\xD83D", "" }),
    [](const auto &info) { return std::string(info.param.name); });

struct SplitCase {
    const char *name;
    const wchar_t *commandLine;
    std::vector<std::string> arguments;
};

void PrintTo(const SplitCase &c, std::ostream *out)
{
    *out << c.name;
}

class SplitLaunchArgumentsTest : public ::testing::TestWithParam<SplitCase> { };

TEST_P(SplitLaunchArgumentsTest, OneEntryPerArgumentAfterTheProgram)
{
    EXPECT_EQ(SplitLaunchArguments(GetParam().commandLine), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitLaunchArgumentsTest,
    ::testing::Values(SplitCase { "programOnly", L"quenli_app.exe", {} },
        SplitCase { "quotedProgram", L"\"C:\\Program Files\\Quenli\\quenli_app.exe\"", {} },
        SplitCase { "twoWithQuotes", L"quenli_app.exe a \"b c\"", { "a", "b c" } },
        SplitCase { "emptyArgumentKept", L"quenli_app.exe a \"b c\" \"\"", { "a", "b c", "" } },
        SplitCase { "escapedQuote", L"quenli_app.exe \"say \\\"hi\\\"\" C:\\dir\\", { "say \"hi\"", "C:\\dir\\" } },
        SplitCase { "invalidInPlace",
            L"quenli_app.exe x a\xD800"
            L"b y",
            { "x", "", "y" } },
        SplitCase { "nonAscii", L"quenli_app.exe \u00e9t\u00e9", { "\xC3\xA9t\xC3\xA9" } }),
    [](const auto &info) { return std::string(info.param.name); });

// The real entry reads its own command line: what a parent passes reaches
// the engine project argument by argument.
TEST(CollectLaunchArguments, HostHandsTheEngineItsOwnCommandLine)
{
    // Five arguments go in and five must come out: the empty one and the one with an unpaired
    // surrogate both arrive as empty strings.
    ChildProcess host(BesideExecutable(L"quenli_host_probe.exe"), { L"a", L"b c", L"", L"x\xD800y", L"\u00e9\u4e2d" },
        { { L"QUENLI_PROBE_SUFFIX", L"args_" + std::to_wstring(GetCurrentProcessId()) },
            { L"QUENLI_PROBE_REPORT", L"1" } });
    ASSERT_TRUE(host.Started());
    // Output is complete only after Wait, so the report is parsed below this check.
    ASSERT_EQ(host.Wait(), 0) << host.Output();
    const std::vector<std::string> expected { "a", "b c", "", "", "\xC3\xA9\xE4\xB8\xAD" };
    EXPECT_EQ(ParseProbeReport(host.Output()).arguments, expected);
}

TEST(EngineProject, PointsAtTheDataFolder)
{
    const EngineProject project = MakeEngineProject(L"data");
    EXPECT_EQ(project.assetFolder, std::wstring(L"data\\") + kAssetFolderName);
    EXPECT_EQ(project.icuDataFile, L"data\\icudtl.dat");
    EXPECT_EQ(project.applicationModule, L"data\\app.so");
    EXPECT_TRUE(project.entryPoint.empty());
    EXPECT_TRUE(project.entryArguments.empty());
    // The outer parentheses keep the macro from splitting its arguments at the commas.
    EXPECT_EQ(project.engineOptions, (std::array<std::int32_t, 2> { 0, 0 }));
}

} // namespace
