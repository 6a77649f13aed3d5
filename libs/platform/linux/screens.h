#pragma once

#include "platform/host_contract.h"

namespace quenli::platform::linuxos {

/// Displays from QScreen, the pointer from QCursor.
class Screens final : public ScreenService {
public:
    QList<ScreenInfo> screens() const override;
    ScreenInfo primary() const override;
    QPoint cursorPosition() const override;
};

} // namespace quenli::platform::linuxos
