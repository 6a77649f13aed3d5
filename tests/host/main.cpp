#include "support/test_main.h"

#include "host_application.h"
#include "tst_host_application.h"
#include "tst_host_process.h"

QUENLI_TEST_MAIN(quenli::host::HostApplication, TestHostProcess, TestHostApplication)
