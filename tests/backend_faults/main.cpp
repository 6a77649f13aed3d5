/*
 * Runs the backend fault cases in a QApplication, since they open real widgets, inside
 * runWithBackend.
 */
#include "support/backend_main.h"
#include "support/test_main.h"
#include "tst_backend_faults.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return quenli::testing::runWithBackend(
        [&] { return quenli::testing::runTestClasses<TestBackendFaults>(argc, argv); });
}
