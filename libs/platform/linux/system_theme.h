#pragma once

#include "platform/host_contract.h"

#include <QObject>

namespace quenli::platform::linuxos {

/// Whether the desktop prefers dark colours. Qt before 6.5 has no colour-scheme
/// hint, so the application palette's window lightness decides (the module
/// styles its own widgets and leaves the application palette to the desktop).
class SystemTheme final : public QObject, public SystemThemeProbe {
public:
    SystemTheme();

    bool isDark() const override;
    int addListener(std::function<void(bool dark)> listener) override;
    void removeListener(int token) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_dark = true;
    QList<std::pair<int, std::function<void(bool)>>> m_listeners;
    int m_nextToken = 0;
};

} // namespace quenli::platform::linuxos
