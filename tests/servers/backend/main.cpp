/*
 * Runs the backend test class inside the backend wrapper; the application object must exist before
 * either.
 */
#include "support/backend_main.h"
#include "support/test_main.h"
#include "tst_servers_backend.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return quenli::testing::runWithBackend(
        [&] { return quenli::testing::runTestClasses<TestServersBackend>(argc, argv); });
}
