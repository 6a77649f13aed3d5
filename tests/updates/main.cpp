/*
 * Runs four test classes with a QApplication, which widgets need.
 */
#include "support/test_main.h"

#include "tst_installer.h"
#include "tst_update_check.h"

#include <QApplication>

QUENLI_TEST_MAIN(QApplication, TestVersionRules, TestUpdateCheck, TestInstaller, TestUpdateDialogs)
