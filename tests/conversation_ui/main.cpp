/*
 * Builds one test program from eight test classes, on a QApplication because the tests among them
 * open widgets.
 */
#include "support/test_main.h"

#include "tst_cards.h"
#include "tst_composer.h"
#include "tst_composer_rules.h"
#include "tst_message_list.h"
#include "tst_painted_text.h"
#include "tst_row_actions.h"
#include "tst_row_heights.h"
#include "tst_row_rules.h"

#include <QApplication>

QUENLI_TEST_MAIN(QApplication, TestRowRules, TestRowHeights, TestMessageList, TestPaintedText, TestRowActions,
    TestComposerRules, TestComposer, TestCards)
