/*
 * Runs three test classes before any shared database is set, then five that can reach it through
 * sharedBackend().
 */
#include "support/local_backend.h"
#include "support/test_main.h"

#include "gateway_fixture.h"
#include "tst_auth_service.h"
#include "tst_auth_tokens.h"
#include "tst_gateway_faults.h"
#include "tst_image_transform.h"
#include "tst_login_function.h"
#include "tst_server_functions.h"
#include "tst_storage_keys.h"
#include "tst_storage_service.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = quenli::testing::runTestClasses<TestStorageKeys, TestImageTransform, TestAuthTokens>(argc, argv);
    // One database for the classes that need one; each starts its own gateway.
    quenli::testing::LocalBackend backend(quenli::testing::LocalBackend::Options { false, true });
    quenli::testing::setSharedBackend(&backend);
    // The |= keeps a failure of the first group in the exit status, and this group runs either
    // way.
    status |= quenli::testing::runTestClasses<TestAuthService, TestLoginFunction, TestStorageService,
        TestServerFunctions, TestGatewayFaults>(argc, argv);
    // Cleared while the backend still exists, so the global pointer never outlives it.
    quenli::testing::setSharedBackend(nullptr);
    return status;
}
