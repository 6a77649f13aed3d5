/*
 * Hands eleven suite classes to one macro together with QApplication, which tests of widgets need;
 * a new suite takes both an include and a place in that list.
 */
#include "support/test_main.h"

#include "tst_channel_sidebar.h"
#include "tst_dashboard_screen.h"
#include "tst_home_models.h"
#include "tst_home_screen.h"
#include "tst_layout_rules.h"
#include "tst_long_press.h"
#include "tst_panel_models.h"
#include "tst_panels.h"
#include "tst_server_rail.h"
#include "tst_user_panel.h"
#include "tst_view_rules.h"

#include <QApplication>

QUENLI_TEST_MAIN(QApplication, TestLayoutRules, TestViewRules, TestDashboardScreen, TestPanels, TestPanelModels,
    TestServerRail, TestChannelSidebar, TestUserPanel, TestHomeModels, TestHomeScreen, TestLongPress)
