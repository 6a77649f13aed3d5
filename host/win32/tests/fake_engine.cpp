/*
 * Stands in for the drawing engine so the host can be tested without one. The library object holds
 * the switches and the call log, and each controller it creates keeps a reference to it, so the
 * library must outlive its controllers. A redraw request travels as a posted message to the view's
 * window procedure, which logs the frame and then runs the callbacks, so frames need a running
 * message loop.
 */
#include "fake_engine.h"

#include <utility>

namespace quenli::win32::testing {

namespace {

constexpr UINT kDrawFrame = WM_APP + 40;
constexpr wchar_t kViewClass[] = L"QuenliFakeEngineView";

class FakeViewController : public EngineViewController {
public:
    FakeViewController(FakeEngineLibrary &library, int width, int height)
        : library_(library)
    {
        // The function-local static registers the class once per process, however many controllers
        // are made; a second RegisterClassW with the same name would fail.
        static const ATOM registered = [] {
            WNDCLASSW windowClass {};
            windowClass.lpfnWndProc = viewProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = kViewClass;
            return RegisterClassW(&windowClass);
        }();
        (void)registered;
        if (library_.createView) {
            view_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE,
                nullptr, GetModuleHandleW(nullptr), nullptr);
            // Set only after creation, so messages sent during CreateWindowExW find a null pointer
            // and go to DefWindowProcW.
            SetWindowLongPtrW(view_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        }
    }

    ~FakeViewController() override
    {
        library_.calls.push_back("destroy");
        if (view_)
            DestroyWindow(view_);
    }

    bool HasEngine() const override { return library_.createEngine; }
    HWND ViewWindow() const override { return view_; }
    void RegisterPlugin(HostPlugin plugin) override
    {
        library_.calls.push_back("plugin " + std::to_string(static_cast<int>(plugin)));
    }
    void SetNextFrameCallback(std::function<void()> callback) override { nextFrame_ = std::move(callback); }
    void ForceRedraw() override
    {
        library_.calls.push_back("redraw");
        // Posted rather than sent, so the frame comes after this call has returned. With
        // drawFrames off the request is logged but no frame follows.
        if (library_.drawFrames)
            PostMessageW(view_, kDrawFrame, 0, 0);
    }
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override
    {
        if (library_.hook)
            return library_.hook(window, message, wparam, lparam);
        return std::nullopt;
    }
    void ReloadSystemFonts() override { library_.calls.push_back("fonts"); }

private:
    static LRESULT CALLBACK viewProc(HWND view, UINT message, WPARAM wparam, LPARAM lparam)
    {
        auto *self = reinterpret_cast<FakeViewController *>(GetWindowLongPtrW(view, GWLP_USERDATA));
        if (message == kDrawFrame && self) {
            self->library_.calls.push_back("frame");
            // The member is emptied before the call, so a callback runs for one frame only and may
            // itself set the next one.
            if (auto callback = std::exchange(self->nextFrame_, {}))
                callback();
            if (self->library_.afterFrame)
                self->library_.afterFrame(view);
            return 0;
        }
        return DefWindowProcW(view, message, wparam, lparam);
    }

    FakeEngineLibrary &library_;
    HWND view_ = nullptr;
    std::function<void()> nextFrame_;
};

} // namespace

std::unique_ptr<EngineViewController> FakeEngineLibrary::CreateViewController(
    int width, int height, const EngineProject &project)
{
    calls.push_back("create " + std::to_string(width) + "x" + std::to_string(height));
    this->project = project;
    return std::make_unique<FakeViewController>(*this, width, height);
}

} // namespace quenli::win32::testing
