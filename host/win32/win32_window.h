#pragma once

#include "win32/dpi_scaling.h"
#include "win32/host_names.h"

#include <windows.h>

#include <string>

namespace quenli::win32 {

/// A plain top-level window: created hidden and DPI-scaled, its frame
/// following the system's app mode, one child (the content) kept fitted to
/// the client area and focused. It answers a second start's show request and
/// can end the message loop when destroyed.
class Win32Window {
public:
    explicit Win32Window(HostNames names = DefaultHostNames());
    virtual ~Win32Window();

    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    /// Creates the window at `origin` and `size` (logical units, scaled by
    /// the DPI of the monitor nearest to the origin). False when it cannot
    /// be created or `OnOpen` fails.
    bool Open(const std::wstring &title, LogicalPoint origin, LogicalSize size);
    void Teardown();

    RECT ClientArea() const;
    void AttachContent(HWND content);
    void SetQuitWhenClosed(bool quitWhenClosed);
    /// Shows the window in the normal state; returns whether it was visible before.
    bool Reveal();

    HWND Handle() const { return window_; }
    HWND Content() const { return content_; }
    UINT ShowRequestMessage() const { return showRequest_; }

    /// Live window objects in this process; the class is unregistered when
    /// the last one goes.
    static int LiveWindowCount();
    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnOpen();
    virtual void OnTeardown();

private:
    void fitContent();

    HostNames names_;
    UINT showRequest_ = 0;
    bool quitWhenClosed_ = false;
    HWND window_ = nullptr;
    HWND content_ = nullptr;
};

} // namespace quenli::win32
