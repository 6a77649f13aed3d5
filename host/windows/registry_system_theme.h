#pragma once

#include "platform/host_contract.h"
#include "platform/listener_list.h"

namespace quenli::host::windows {

/// The system's light or dark app mode, from the registry; the Qt of this
/// release does not follow it. `refresh` is called when Windows says a
/// setting changed.
class RegistrySystemTheme final : public platform::SystemThemeProbe {
public:
    RegistrySystemTheme();

    bool isDark() const override { return m_dark; }
    int addListener(std::function<void(bool dark)> listener) override { return m_listeners.add(std::move(listener)); }
    void removeListener(int token) override { m_listeners.remove(token); }

    void refresh();

private:
    bool m_dark = false;
    platform::ListenerList<bool> m_listeners;
};

} // namespace quenli::host::windows
