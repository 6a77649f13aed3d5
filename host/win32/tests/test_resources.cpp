/*
 * Reads the version block, icon and manifest back from the built probe executable and compares
 * them with fixed values. One fixture copies the version block into memory and queries it there;
 * the other maps the file as data, without running its code, and finds resources by id. A changed
 * version number has to be changed here too, both as text and in its binary form.
 */
#include "test_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quenli::win32::testing::BesideExecutable;

namespace {

// The probe is linked with the executable's resources, as quenli_app.exe is.
std::wstring executable()
{
    return BesideExecutable(L"quenli_host_probe.exe");
}

class VersionBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(executable().c_str(), &handle);
        ASSERT_GT(size, 0u);
        block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(executable().c_str(), 0, size, block.data()));
    }

    std::wstring text(const std::wstring &entry)
    {
        void *value = nullptr;
        UINT length = 0;
        // The table name joins the language and code page in hex, 0409 and 04E4, the same pair the
        // Translation entry is checked for below.
        const std::wstring path = L"\\StringFileInfo\\040904E4\\" + entry;
        if (!VerQueryValueW(block.data(), path.c_str(), &value, &length))
            return L"(missing)";
        return static_cast<const wchar_t *>(value);
    }

    std::vector<BYTE> block;
};

TEST_F(VersionBlockTest, NamesTheHostAndItsVersion)
{
    EXPECT_EQ(text(L"FileDescription"), L"quenli_app");
    EXPECT_EQ(text(L"InternalName"), L"quenli_app");
    EXPECT_EQ(text(L"ProductName"), L"quenli_app");
    EXPECT_EQ(text(L"OriginalFilename"), L"quenli_app.exe");
    EXPECT_EQ(text(L"FileVersion"), L"0.13.0+30");
    EXPECT_EQ(text(L"ProductVersion"), L"0.13.0+30");

    void *value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
    // One pair of two WORDs takes 4 bytes; a second translation would make it 8.
    ASSERT_EQ(length, 4u);
    const auto *translation = static_cast<const WORD *>(value);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04E4);

    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    // MAKELONG takes the low word first, so 13 is the minor number under major 0, and 30 is the
    // last of the four parts: 0.13.0.30.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(13, 0));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(30, 0));
}

class ModuleResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module
            = LoadLibraryExW(executable().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }

    HMODULE module = nullptr;
};

TEST_F(ModuleResourcesTest, CarriesTheWindowIcon)
{
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON), nullptr);
    // Loaded without LR_SHARED, the icon belongs to the caller and has to be destroyed.
    const HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(icon, nullptr);
    DestroyIcon(icon);
}

TEST_F(ModuleResourcesTest, ManifestAsksForNoElevationPerMonitorDpiAndWindows10)
{
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    const auto *bytes = static_cast<const char *>(LockResource(LoadResource(module, found)));
    // The resource has no promised terminator, so its size bounds the string.
    const std::string manifest(bytes, SizeofResource(module, found));
    EXPECT_NE(manifest.find(R"(requestedExecutionLevel level="asInvoker")"), std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2</dpiAwareness>"), std::string::npos);
    EXPECT_NE(manifest.find(R"(supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")"), std::string::npos);
}

} // namespace
