/*
 * Builds one test program that runs both test classes.
 */
#include "support/test_main.h"

#include "tst_permission_resolution.h"
#include "tst_server_holders.h"

#include <QCoreApplication>

QUENLI_TEST_MAIN(QCoreApplication, TestPermissionResolution, TestServerHolders)
