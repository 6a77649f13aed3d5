#pragma once

#include <QAbstractNativeEventFilter>

#include <windows.h>

#include <functional>

namespace quenli::host::windows {

/// The Windows messages the host answers beside Qt: a later instance's show
/// request (a registered message posted to the main window) and changes of
/// the system's settings or colours (the title-bar theme follows them).
class NativeMessages final : public QAbstractNativeEventFilter {
public:
    struct Handlers {
        std::function<void()> showRequest;
        std::function<void()> themeChanged;
    };

    NativeMessages(UINT showRequestMessage, Handlers handlers);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    UINT m_showRequest;
    Handlers m_handlers;
};

} // namespace quenli::host::windows
