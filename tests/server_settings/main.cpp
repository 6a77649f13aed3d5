/*
 * Hands five test classes to one shared main with a QApplication, which the widget tests need.
 */
#include "support/test_main.h"

#include "tst_admin_dialogs.h"
#include "tst_admin_models.h"
#include "tst_extension_models.h"
#include "tst_settings_models.h"
#include "tst_settings_widgets.h"

#include <QApplication>

QUENLI_TEST_MAIN(
    QApplication, TestSettingsModels, TestSettingsWidgets, TestAdminModels, TestAdminDialogs, TestExtensionModels)
