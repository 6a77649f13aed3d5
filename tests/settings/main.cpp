#include "support/test_main.h"

#include "tst_profile_screen.h"
#include "tst_settings_rules.h"
#include "tst_settings_screen.h"

#include <QApplication>

QUENLI_TEST_MAIN(QApplication, TestSettingsRules, TestSettingsScreen, TestProfileScreen)
