/*
 * Tests three things that meet at the system's reg tool: reading HDR state from its query output,
 * writing the audio ducking preference through it, and quoting arguments for a child's command
 * line. The HDR parser is first fed fixed text, then the real tool's output for a registry key
 * made by the test.
 */
#include "test_names.h"
#include "win32/audio_ducking.h"
#include "win32/child_process.h"
#include "win32/hdr_query.h"
#include "win32/wide_text.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace quenli::win32;
using namespace quenli::win32::testing;

namespace {

struct OutputCase {
    const char *name;
    std::string output;
    bool hdr;
};

void PrintTo(const OutputCase &c, std::ostream *out)
{
    *out << c.name;
}

class HdrOutputTest : public ::testing::TestWithParam<OutputCase> { };

TEST_P(HdrOutputTest, ReadsTheQueryOutput)
{
    EXPECT_EQ(HdrEnabledInQueryOutput(GetParam().output), GetParam().hdr);
}

const std::string kHeader = "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\VideoSettings\r\n";

// One display at 1 is enough, whatever the others say. The number has to be read whole: 0x0001
// counts as 1, while 0x10 begins with the same characters but is 16 and does not count. A value
// with another name is ignored even at 1.
INSTANTIATE_TEST_SUITE_P(Table, HdrOutputTest,
    ::testing::Values(
        OutputCase { "one", kHeader + "    EnableHDRForDisplay_ABC123    REG_DWORD    0x1\r\n\r\n", true },
        OutputCase { "leadingZeros", kHeader + "    EnableHDRForDisplay_X    REG_DWORD    0x0001\r\n", true },
        OutputCase { "zero", kHeader + "    EnableHDRForDisplay_X    REG_DWORD    0x0\r\n", false },
        OutputCase { "sixteen", kHeader + "    EnableHDRForDisplay_X    REG_DWORD    0x10\r\n", false },
        OutputCase { "secondDisplayOn",
            kHeader
                + "    EnableHDRForDisplay_A    REG_DWORD    0x0\r\n"
                  "    EnableHDRForDisplay_B    REG_DWORD    0x1\r\n",
            true },
        OutputCase { "otherValue", kHeader + "    EnableAutoHDR    REG_DWORD    0x1\r\n", false },
        OutputCase { "empty", "", false },
        OutputCase { "noKeyMessage", "reg: Unable to find the specified registry key\r\n", false }),
    [](const auto &info) { return std::string(info.param.name); });

class HdrQueryTest : public ::testing::Test {
protected:
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str()); }

    // Creates the key if it is missing. A failed ASSERT leaves only this helper, not the calling
    // test.
    void setDisplay(DWORD value)
    {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (root + L"\\VideoSettings").c_str(),
                      L"EnableHDRForDisplay_GSM5B09", REG_DWORD, &value, sizeof(value)),
            ERROR_SUCCESS);
    }

    std::wstring root = L"Software\\QuenliTests\\" + UniqueSuffix();
    // The same key in the form the reg tool takes, with the hive in front; the Win32 calls use
    // root without it. It is built from root, so root must be declared first.
    std::wstring key = L"HKCU\\" + root + L"\\VideoSettings";
};

// The system's own "reg query" output, read as the module reads it.
TEST_F(HdrQueryTest, RealQueryOutput)
{
    EXPECT_FALSE(QueryHdrDisplay(key)) << "no key";
    setDisplay(1);
    EXPECT_TRUE(QueryHdrDisplay(key));
    setDisplay(0);
    EXPECT_FALSE(QueryHdrDisplay(key));
    // The tool prints a DWORD in hexadecimal, so 16 appears as 0x10, the real form of the
    // "sixteen" row above.
    setDisplay(16);
    EXPECT_FALSE(QueryHdrDisplay(key));
}

TEST(AudioDucking, RegWritesTheDwordThree)
{
    const std::vector<std::wstring> expected { L"add", L"HKCU\\Software\\Microsoft\\Multimedia\\Audio", L"/v",
        L"UserDuckingPreference", L"/t", L"REG_DWORD", L"/d", L"3", L"/f" };
    EXPECT_EQ(DuckingPreferenceArguments(), expected);

    SetUserDuckingPreference();
    DWORD value = 0;
    DWORD size = sizeof(value);
    // RRF_RT_REG_DWORD rejects other types, so this also proves that the text "3" was stored as a
    // number.
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Multimedia\\Audio", L"UserDuckingPreference",
                  RRF_RT_REG_DWORD, nullptr, &value, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);
}

class QuoteArgumentTest : public ::testing::TestWithParam<std::wstring> { };

// Whatever an argument holds, the child splits it back unchanged.
TEST_P(QuoteArgumentTest, RoundTripsThroughTheSystemSplit)
{
    // The split drops the program name, which leaves two arguments. The trailing "end" shows
    // whether the quoting closes properly: if the last backslash of "C:\dir with space\" escaped
    // the closing quote, "end" would be drawn into the first argument.
    const std::wstring commandLine = L"reg.exe " + QuoteArgument(GetParam()) + L" end";
    const std::vector<std::string> split = SplitLaunchArguments(commandLine.c_str());
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0], WideToUtf8(GetParam().c_str()));
    EXPECT_EQ(split[1], "end");
}

INSTANTIATE_TEST_SUITE_P(Table, QuoteArgumentTest,
    ::testing::Values(L"plain", L"", L"a b", L"say \"hi\"", L"C:\\dir with space\\", L"back\\\\\"slash", L"tab\there",
        L"HKCU\\Software\\Quenli"));

} // namespace
