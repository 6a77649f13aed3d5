/*
 * Tests start at log-in against real registry keys under a root unique to each test, so the user's
 * own startup entries stay untouched. Values are written through the class and read back raw, or
 * planted raw and then judged by the class. Being enabled takes two things: a Run value that is
 * exactly this executable's path as text, and an approved value that does not forbid it.
 */
#include "test_names.h"
#include "win32/launch_at_login.h"

#include <gtest/gtest.h>

#include <ostream>

#include <system_error>

using namespace quenli::win32;
using namespace quenli::win32::testing;

namespace {

// The space in the path matters: it is where quoting would be expected, and the tests require the
// stored path to have none.
const std::wstring kExe = L"C:\\Program Files\\Quenli\\quenli_app.exe";

class LaunchAtLoginTest : public ::testing::Test {
protected:
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str()); }

    std::wstring root = L"Software\\QuenliTests\\" + UniqueSuffix();
    // Members are initialised in the order they are declared: keys needs root, and registry needs
    // keys.
    LaunchAtLoginKeys keys { HKEY_CURRENT_USER, root + L"\\Run", root + L"\\Explorer\\StartupApproved\\Run" };
    LaunchAtLoginRegistry registry { L"Quenli", kExe, keys };

    std::optional<RegistryValue> run() const { return ReadRegistryValue(keys.root, keys.run, L"Quenli"); }
    std::optional<RegistryValue> approved() const { return ReadRegistryValue(keys.root, keys.approved, L"Quenli"); }
    // Writes any type and bytes, including forms Enable never produces; an empty vector stores a
    // value of length zero.
    void setApproved(DWORD type, const std::vector<std::uint8_t> &bytes)
    {
        ASSERT_EQ(RegSetKeyValueW(keys.root, keys.approved.c_str(), L"Quenli", type, bytes.data(),
                      static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
    }
};

TEST_F(LaunchAtLoginTest, EnableWritesThePathAndTheApprovedBytesDisableRemovesBoth)
{
    // Neither key exists yet, so a missing key must read as "not enabled" rather than throw.
    EXPECT_FALSE(registry.IsEnabled());
    EXPECT_TRUE(registry.Enable());

    const std::optional<RegistryValue> path = run();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->type, static_cast<DWORD>(REG_SZ));
    // Built from a pointer alone, the string ends at the first null character, so the stored
    // terminator does not take part in the comparison.
    const std::wstring stored(reinterpret_cast<const wchar_t *>(path->data.data()));
    EXPECT_EQ(stored, kExe) << "unquoted, without arguments";

    const std::optional<RegistryValue> bytes = approved();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(bytes->data, (std::vector<std::uint8_t> { 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_TRUE(registry.IsEnabled());

    EXPECT_TRUE(registry.Disable());
    EXPECT_FALSE(run());
    EXPECT_FALSE(approved());
    EXPECT_FALSE(registry.IsEnabled());
    EXPECT_TRUE(registry.Disable()) << "nothing left to delete is not an error";
}

struct ApprovedCase {
    const char *name;
    DWORD type; // REG_NONE: no approved value
    std::vector<std::uint8_t> bytes;
    bool enabled;
};

void PrintTo(const ApprovedCase &c, std::ostream *out)
{
    *out << c.name;
}

class ApprovedFormTest : public LaunchAtLoginTest, public ::testing::WithParamInterface<ApprovedCase> { };

TEST_P(ApprovedFormTest, DecidesWhetherTheRunValueStarts)
{
    ASSERT_TRUE(registry.Enable());
    // Enable wrote both values. Removing the approved one leaves a valid Run value, so the outcome
    // depends on the row alone, and the "absent" row is tested as it stands here.
    RegDeleteKeyValueW(keys.root, keys.approved.c_str(), L"Quenli");
    if (GetParam().type != REG_NONE) {
        setApproved(GetParam().type, GetParam().bytes);
    }
    EXPECT_EQ(registry.IsEnabled(), GetParam().enabled);
    // With the Run value valid, the function on its own must give the same answer as the whole
    // registry check.
    EXPECT_EQ(ApprovedValueAllowsStart(approved()), GetParam().enabled);
}

// Bit 0 of the first byte decides: 2 is binary 10, so the bit is clear and start is allowed; 3 is
// binary 11 and 1 is binary 1, so both forbid it. The "notBinary" row also begins with 3 but is
// allowed, because the type is checked before the byte.
INSTANTIATE_TEST_SUITE_P(Table, ApprovedFormTest,
    ::testing::Values(ApprovedCase { "absent", REG_NONE, {}, true },
        ApprovedCase { "enabledBytes", REG_BINARY, { 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, true },
        // Switched off in the system's startup settings.
        ApprovedCase { "disabledBytes", REG_BINARY, { 3, 0, 0, 0, 0x10, 0x20, 0, 0, 0, 0, 0, 0 }, false },
        ApprovedCase { "bitZeroOnly", REG_BINARY, { 1 }, false }, ApprovedCase { "empty", REG_BINARY, {}, true },
        ApprovedCase { "notBinary", REG_DWORD, { 3, 0, 0, 0 }, true }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LaunchAtLoginTest, OnlyThisExecutableAsTextCounts)
{
    ASSERT_TRUE(registry.Enable());
    // Moved to another folder after it was switched on.
    EXPECT_FALSE(LaunchAtLoginRegistry(L"Quenli", L"D:\\Elsewhere\\quenli_app.exe", keys).IsEnabled());
    // The same path quoted is another string.
    EXPECT_FALSE(LaunchAtLoginRegistry(L"Quenli", L"\"" + kExe + L"\"", keys).IsEnabled());

    // Replaces the path with a number under the same name. The approved value still allows the
    // start, so the refusal comes from the Run value's type.
    const DWORD number = 1;
    ASSERT_EQ(
        RegSetKeyValueW(keys.root, keys.run.c_str(), L"Quenli", REG_DWORD, &number, sizeof(number)), ERROR_SUCCESS);
    EXPECT_FALSE(registry.IsEnabled());
}

TEST_F(LaunchAtLoginTest, RegistryFailuresReachTheCaller)
{
    // A null root is an invalid handle, so the registry calls fail with an error other than "not
    // found". Only a missing value counts as absent; this error must be thrown by all three
    // operations.
    const LaunchAtLoginKeys broken { nullptr, keys.run, keys.approved };
    const LaunchAtLoginRegistry failing(L"Quenli", kExe, broken);
    EXPECT_THROW(failing.Enable(), std::system_error);
    EXPECT_THROW(failing.IsEnabled(), std::system_error);
    EXPECT_THROW(failing.Disable(), std::system_error);
}

} // namespace
