#pragma once

#include "platform/host_contract.h"

#include <QList>

#include <functional>
#include <utility>

namespace quenli::host::windows {

/// The system's light or dark app mode, from the registry; the Qt of this
/// release does not follow it. `refresh` is called when Windows says a
/// setting changed.
class RegistrySystemTheme final : public platform::SystemThemeProbe {
public:
    RegistrySystemTheme();

    bool isDark() const override { return m_dark; }
    int addListener(std::function<void(bool dark)> listener) override;
    void removeListener(int token) override;

    void refresh();

private:
    bool m_dark = false;
    int m_nextToken = 0;
    QList<std::pair<int, std::function<void(bool)>>> m_listeners;
};

} // namespace quenli::host::windows
