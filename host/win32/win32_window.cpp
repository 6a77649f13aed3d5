/*
 * Creates and runs a top-level window whose messages are routed to a C++ object. Open passes the
 * object to CreateWindowExW, WM_NCCREATE stores it in the window's user data, and later messages
 * go from there to HandleMessage. Teardown is reached from Open, from the destructor and from
 * WM_DESTROY, so it has to cope with being entered again. The object count and the registration
 * flag are shared by all objects without a lock, so they belong on one thread.
 */
#include "win32/win32_window.h"

#include "win32/single_instance.h"
#include "win32/system_theme.h"

namespace quenli::win32 {

namespace {

constexpr int kIconResource = 101;

// Counts objects, whether or not their window is open.
int liveWindows = 0;

// Created on first use and never freed, so a window destroyed during static
// destruction still finds it.
bool &classRegistered()
{
    static bool *flag = new bool(false);
    return *flag;
}

// The function is looked up at run time, so the program still starts on a system whose User32
// lacks it.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window(HostNames names)
    : names_(std::move(names))
    , showRequest_(RegisterShowRequest(names_))
{
    ++liveWindows;
}

Win32Window::~Win32Window()
{
    // Must drop before Teardown, which unregisters the class only at 0. OnTeardown resolves to
    // this class's empty version here, so a derived class cannot rely on its override being called
    // from this destructor.
    --liveWindows;
    Teardown();
}

int Win32Window::LiveWindowCount()
{
    return liveWindows;
}

bool Win32Window::Open(const std::wstring &title, LogicalPoint origin, LogicalSize size)
{
    Teardown();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // One flag serves every object, so objects alive together must use the same class name.
    if (!classRegistered()) {
        WNDCLASSW windowClass {};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = StaticWindowProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = names_.windowClass.c_str();
        // A failure shows as CreateWindowExW failing below.
        RegisterClassW(&windowClass);
        classRegistered() = true;
    }

    const HMONITOR monitor = MonitorFromPoint(POINT { origin.x, origin.y }, MONITOR_DEFAULTTONEAREST);
    const WindowGeometry geometry = ScaleGeometry(origin, size, MonitorDpi(monitor));
    // The style lacks WS_VISIBLE, so the window stays hidden until it is shown. WM_NCCREATE
    // arrives inside this call, so window_ is already set when it returns.
    const HWND window = CreateWindowExW(0, names_.windowClass.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, geometry.x,
        geometry.y, geometry.width, geometry.height, nullptr, nullptr, instance, this);
    if (!window)
        return false;
    ApplySystemTheme(window);
    return OnOpen();
}

void Win32Window::Teardown()
{
    // Runs on every Teardown, even without a window, and twice when an open window is torn down,
    // since WM_DESTROY calls Teardown again. Overrides must allow for that.
    OnTeardown();
    if (window_) {
        const HWND window = window_;
        // Cleared first: DestroyWindow sends WM_DESTROY, and the nested Teardown must not find a
        // handle to destroy again.
        window_ = nullptr;
        content_ = nullptr;
        DestroyWindow(window);
    }
    // Comes after DestroyWindow, because a class cannot be unregistered while one of its windows
    // exists.
    if (liveWindows == 0) {
        UnregisterClassW(names_.windowClass.c_str(), GetModuleHandleW(nullptr));
        classRegistered() = false;
    }
}

RECT Win32Window::ClientArea() const
{
    RECT area {};
    GetClientRect(window_, &area);
    return area;
}

void Win32Window::AttachContent(HWND content)
{
    content_ = content;
    SetParent(content, window_);
    fitContent();
    SetFocus(content);
}

void Win32Window::SetQuitWhenClosed(bool quitWhenClosed)
{
    quitWhenClosed_ = quitWhenClosed;
}

bool Win32Window::Reveal()
{
    // ShowWindow returns the earlier visibility, not success.
    return ShowWindow(window_, SW_SHOWNORMAL) != 0;
}

void Win32Window::fitContent()
{
    const RECT area = ClientArea();
    MoveWindow(content_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

bool Win32Window::OnOpen()
{
    return true;
}

void Win32Window::OnTeardown()
{
}

LRESULT CALLBACK Win32Window::StaticWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->window_ = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages sent before WM_NCCREATE find no object yet and get the default handling.
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // A registered message id is known only at run time, so it cannot be a case label.
    if (message == showRequest_) {
        if (IsIconic(window))
            ShowWindow(window, SW_RESTORE);
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        return 0;
    }
    switch (message) {
    case WM_DESTROY:
        // The system is already destroying this window, so the handle is dropped before Teardown
        // could destroy it a second time.
        window_ = nullptr;
        content_ = nullptr;
        Teardown();
        if (quitWhenClosed_)
            PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        // WM_SIZE can arrive before content is attached.
        if (content_)
            fitContent();
        return 0;
    case WM_ACTIVATE:
        if (content_)
            SetFocus(content_);
        return 0;
    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
            suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace quenli::win32
