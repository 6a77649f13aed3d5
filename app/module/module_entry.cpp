/*
 * Exports the module's entry point under an unmangled C name and returns runModule's result to the
 * host.
 */
#include "module/module_runtime.h"

extern "C" Q_DECL_EXPORT int quenli_module_main(quenli::platform::HostContext *host)
{
    return quenli::module::runModule(host);
}
