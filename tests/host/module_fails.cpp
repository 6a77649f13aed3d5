// A module whose start fails after its entry returned, as a start-up whose
// backend or desktop set-up throws does.
#include "platform/host_contract.h"

extern "C" Q_DECL_EXPORT int quenli_module_main(quenli::platform::HostContext *host)
{
    host->services->process->exit(1);
    return 0;
}
