#include "support/test_main.h"

#include "tst_dashboard_lifecycle.h"
#include "tst_dashboard_realtime.h"
#include "tst_dashboard_selection.h"

#include <QApplication>

QUENLI_TEST_MAIN(QApplication, TestDashboardSelection, TestDashboardRealtime, TestDashboardLifecycle)
