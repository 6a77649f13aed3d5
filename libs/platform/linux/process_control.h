#pragma once

#include "platform/host_contract.h"

namespace quenli::platform::linuxos {

/// The running executable's paths, and ending the process's event loop.
class QtProcessControl final : public ProcessControl {
public:
    QString executablePath() const override;
    QString applicationDir() const override;
    QString tempDir() const override;
    /// Ends the event loop with `code`, also when asked before it runs.
    void exit(int code) override;
};

} // namespace quenli::platform::linuxos
