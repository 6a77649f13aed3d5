#include "support/test_main.h"

#include "host_application.h"
#include "tst_connectivity.h"
#include "tst_desktop_integration.h"
#include "tst_desktop_theme.h"
#include "tst_routes.h"
#include "tst_start_up.h"
#include "tst_theme.h"
#include "tst_title_bar.h"

// The host's application, so that exceptions from module timers reach the error zone as in quenli_app.
QUENLI_TEST_MAIN(quenli::host::HostApplication, TestStartUp, TestRoutes, TestDesktopIntegration, TestTitleBar,
    TestTheme, TestDesktopTheme, TestConnectivity)
