/*
 * Hands four test classes to the shared test-main macro, with QCoreApplication as the application
 * type.
 */
#include "support/test_main.h"

#include "tst_composer_drafts.h"
#include "tst_notification_policy.h"
#include "tst_pane_widths.h"
#include "tst_rank_rules.h"

#include <QCoreApplication>

QUENLI_TEST_MAIN(QCoreApplication, TestComposerDrafts, TestNotificationPolicy, TestPaneWidths, TestRankRules)
