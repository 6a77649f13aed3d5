// The host entry with a stand-in engine, driven by tests as a separate
// process. Environment:
//   QUENLI_PROBE_SUFFIX  names suffix (see TestHostNames)
//   QUENLI_PROBE_ENGINE  "ok" (default), "no-view" or "no-frame"
//   QUENLI_PROBE_REPORT  when set: after the first frame, print what the host
//                        set up on standard output and close the window
// A posted kPingMessage is answered by counting it in the window property
// kPingProperty, so a test knows every message posted before it was handled.
#include "fake_engine.h"
#include "probe_protocol.h"
#include "test_names.h"
#include "win32/host_main.h"

#include <objbase.h>

#include <cstdio>
#include <string>
#include <utility>

using namespace quenli::win32;

namespace {

std::wstring environment(const wchar_t *name)
{
    wchar_t buffer[256];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 256);
    return length > 0 && length < 256 ? std::wstring(buffer, length) : std::wstring();
}

void print(const std::string &line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

void report(testing::FakeEngineLibrary &engine, HWND view)
{
    const HWND window = GetAncestor(view, GA_ROOT);
    for (const std::string &argument : engine.project.entryArguments)
        print("arg " + hex(argument));
    APTTYPE type {};
    APTTYPEQUALIFIER qualifier {};
    const bool sta = SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && type == APTTYPE_MAINSTA;
    print(std::string("apartment ") + (sta ? "sta" : "other"));
    RECT rect {};
    GetWindowRect(window, &rect);
    print("window " + std::to_string(rect.left) + " " + std::to_string(rect.top) + " "
        + std::to_string(rect.right - rect.left) + " " + std::to_string(rect.bottom - rect.top));
    PostMessageW(window, WM_CLOSE, 0, 0);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    testing::FakeEngineLibrary engine;
    const std::wstring mode = environment(L"QUENLI_PROBE_ENGINE");
    engine.createView = mode != L"no-view";
    engine.drawFrames = mode != L"no-frame";
    engine.hook = [](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != testing::kPingMessage)
            return std::nullopt;
        const auto pings = reinterpret_cast<INT_PTR>(GetPropW(window, testing::kPingProperty));
        SetPropW(window, testing::kPingProperty, reinterpret_cast<HANDLE>(pings + 1));
        return 0;
    };
    if (!environment(L"QUENLI_PROBE_REPORT").empty()) {
        // The flag lives in the callback: it runs long after this block ended.
        engine.afterFrame = [&engine, reported = false](HWND view) mutable {
            if (!std::exchange(reported, true))
                report(engine, view);
        };
    }

    HostOptions options;
    options.names = testing::TestHostNames(environment(L"QUENLI_PROBE_SUFFIX"));
    return HostMain(engine, options);
}
