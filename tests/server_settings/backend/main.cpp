/*
 * Runs five test classes for the server settings under one QApplication. The run is handed to
 * runWithBackend as a callback, and its result becomes the exit code.
 */
#include "support/backend_main.h"
#include "support/test_main.h"
#include "tst_admin_backend.h"
#include "tst_extensions_backend.h"
#include "tst_members_backend.h"
#include "tst_rank_rules_rest.h"
#include "tst_settings_backend.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return quenli::testing::runWithBackend([&] {
        return quenli::testing::runTestClasses<TestSettingsBackend, TestRankRulesRest, TestAdminBackend,
            TestExtensionsBackend, TestMembersBackend>(argc, argv);
    });
}
