#include "support/test_main.h"

#include "tst_layout_rules.h"
#include "tst_view_rules.h"

#include <QApplication>

QUENLI_TEST_MAIN(QApplication, TestLayoutRules, TestViewRules)
