/*
 * Lists the record test classes for the shared main macro; a new class needs its header and an
 * entry there.
 */
#include "support/test_main.h"

#include "tst_extension_records.h"
#include "tst_message_records.h"
#include "tst_permissions.h"
#include "tst_required_keys.h"
#include "tst_server_records.h"
#include "tst_user_records.h"

#include <QCoreApplication>

QUENLI_TEST_MAIN(QCoreApplication, TestUserRecords, TestServerRecords, TestMessageRecords, TestPermissions,
    TestExtensionRecords, TestRequiredKeys)
