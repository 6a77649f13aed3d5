#pragma once

#include "core/error_zone.h"
#include "platform/host_contract.h"

#include <memory>

class QWidget;

namespace quenli::module {

/// Everything the module keeps alive between its entry and the host's shutdown call.
class ModuleRuntime {
public:
    explicit ModuleRuntime(platform::HostContext &host);
    ~ModuleRuntime();

    /// Installs logging and the error zone, then the root page.
    void start();

    core::ErrorZone &errorZone() { return m_errorZone; }

private:
    platform::HostContext &m_host;
    core::ErrorZone m_errorZone;
    QWidget *m_root = nullptr;
};

/// The body of quenli_module_main, kept out of the shared library so tests can call it.
int runModule(platform::HostContext *host);

} // namespace quenli::module
