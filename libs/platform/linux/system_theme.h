#pragma once

#include "platform/host_contract.h"
#include "platform/listener_list.h"

#include <QObject>

namespace quenli::platform::linuxos {

/// Whether the desktop prefers dark colours. Qt before 6.5 has no colour-scheme
/// hint, so the application palette's window lightness decides (the module
/// styles its own widgets and leaves the application palette to the desktop).
class SystemTheme final : public QObject, public SystemThemeProbe {
public:
    SystemTheme();

    bool isDark() const override;
    int addListener(std::function<void(bool dark)> listener) override { return m_listeners.add(std::move(listener)); }
    void removeListener(int token) override { m_listeners.remove(token); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_dark = true;
    ListenerList<bool> m_listeners;
};

} // namespace quenli::platform::linuxos
