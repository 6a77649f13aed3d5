/*
 * Creates the Qt application, then runs three test classes inside the backend runner and returns
 * its result as exit code.
 */
#include "support/backend_main.h"
#include "support/test_main.h"
#include "tst_backend_auth.h"
#include "tst_backend_queries.h"
#include "tst_backend_storage.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return quenli::testing::runWithBackend([&] {
        return quenli::testing::runTestClasses<TestBackendQueries, TestBackendAuth, TestBackendStorage>(argc, argv);
    });
}
