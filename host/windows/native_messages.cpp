/*
 * Picks the show request and theme-related messages out of the native event stream and passes them
 * to the handlers. Both handlers are called unchecked, so both must be set.
 */
#include "windows/native_messages.h"

namespace quenli::host::windows {

NativeMessages::NativeMessages(UINT showRequestMessage, Handlers handlers)
    : m_showRequest(showRequestMessage)
    , m_handlers(std::move(handlers))
{
}

bool NativeMessages::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    // An id of 0 turns this branch off; it would otherwise match WM_NULL.
    if (m_showRequest != 0 && msg->message == m_showRequest) {
        m_handlers.showRequest();
        // Posted messages come without a result to fill in.
        if (result)
            *result = 0;
        return true;
    }
    // Returning false afterwards lets Qt process these messages too.
    if (msg->message == WM_SETTINGCHANGE || msg->message == WM_DWMCOLORIZATIONCOLORCHANGED)
        m_handlers.themeChanged();
    return false;
}

} // namespace quenli::host::windows
