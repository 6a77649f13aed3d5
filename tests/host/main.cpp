/*
 * Builds the host test program by handing the application class and the test classes to one macro;
 * a new class needs its include and its name there.
 */
#include "support/test_main.h"

#include "host_application.h"
#include "tst_freedesktop_toasts.h"
#include "tst_host_application.h"
#include "tst_host_close.h"
#include "tst_host_process.h"
#include "tst_host_window.h"
#include "tst_linux_plugins.h"
#include "tst_network_manager_connectivity.h"
#include "tst_system_theme.h"

QUENLI_TEST_MAIN(quenli::host::HostApplication, TestHostProcess, TestHostApplication, TestHostClose, TestHostWindow,
    TestLinuxPlugins, TestFreedesktopToasts, TestNetworkManagerConnectivity, TestSystemTheme)
